/*
 * Builds the exception that carries a runtime error and supplies the text when the caller gives
 * none. Raise settles on a description before it constructs the Error, while ReRaise copies the
 * number and description from an existing one, so neither changes an Error once it is made.
 */
#include "VbError.h"

namespace VBA {

Error::Error(long number, QString source, QString description)
    : m_number(number), m_source(std::move(source)), m_description(std::move(description)) {
    // Reads the members because the parameters have been moved from. The two-argument arg() fills
    // %2 and %3 in one pass, so a source containing "%3" stays literal instead of receiving the
    // description.
    m_what = QStringLiteral("Error %1 (%2): %3").arg(m_number).arg(m_source, m_description).toStdString();
}

// The labels are plain literals, so a number added to ErrNumber has no text until it gets a case
// here.
QString DefaultDescription(long number) {
    switch (number) {
    case 3: return QStringLiteral("Return without GoSub");
    case 5: return QStringLiteral("Invalid procedure call or argument");
    case 6: return QStringLiteral("Overflow");
    case 7: return QStringLiteral("Out of memory");
    case 9: return QStringLiteral("Subscript out of range");
    case 11: return QStringLiteral("Division by zero");
    case 13: return QStringLiteral("Type mismatch");
    case 52: return QStringLiteral("Bad file name or number");
    case 53: return QStringLiteral("File not found");
    case 54: return QStringLiteral("Bad file mode");
    case 55: return QStringLiteral("File already open");
    case 57: return QStringLiteral("Device I/O error");
    case 58: return QStringLiteral("File already exists");
    case 61: return QStringLiteral("Disk full");
    case 62: return QStringLiteral("Input past end of file");
    case 63: return QStringLiteral("Bad record number");
    case 67: return QStringLiteral("Too many files");
    case 70: return QStringLiteral("Permission denied");
    case 75: return QStringLiteral("Path/File access error");
    case 76: return QStringLiteral("Path not found");
    case 91: return QStringLiteral("Object variable or With block variable not set");
    case 94: return QStringLiteral("Invalid use of Null");
    case 380: return QStringLiteral("Invalid property value");
    case 383: return QStringLiteral("Set not supported (read-only property)");
    case 424: return QStringLiteral("Object required");
    case 429: return QStringLiteral("ActiveX component can't create object");
    case 438: return QStringLiteral("Object doesn't support this property or method");
    case 450: return QStringLiteral("Wrong number of arguments or invalid property assignment");
    case 457: return QStringLiteral("This key is already associated with an element of this collection");
    // The null string counts as empty, which is how Raise recognises an unknown number.
    default: return {};
    }
}

void Raise(long number, const QString& source, const QString& description) {
    QString d = description.isEmpty() ? DefaultDescription(number) : description;
    // Reached only without a caller's text and without a case above: Raise(6) gives "Overflow",
    // Raise(1000) gives this sentence.
    if (d.isEmpty()) d = QStringLiteral("Application-defined or object-defined error");
    throw Error(number, source, d);
}

void ReRaise(const Error& e, const QString& source) {
    // Bypasses Raise, so an empty description stays empty; the constructor rebuilds the what()
    // text with the new source.
    throw Error(e.Number(), source, e.Description());
}

} // namespace VBA
