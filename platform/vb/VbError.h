#pragma once
// Runtime errors as the libraries raise and trap them: number, source, description.
#include <QString>
#include <exception>
#include <string>

namespace VBA {

class Error : public std::exception {
public:
    Error(long number, QString source, QString description);
    long Number() const { return m_number; }
    const QString& Source() const { return m_source; }
    const QString& Description() const { return m_description; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    long m_number;
    QString m_source;
    QString m_description;
    std::string m_what;
};

// The runtime's own error texts ("Overflow", "Type mismatch", ...); empty for unknown numbers.
QString DefaultDescription(long number);

// Raises error `number`; an empty description takes the runtime's own text.
[[noreturn]] void Raise(long number, const QString& source = {}, const QString& description = {});
// Raises `e` again with another source, keeping number and description.
[[noreturn]] void ReRaise(const Error& e, const QString& source);

// Error numbers of the runtime that the libraries test for.
enum ErrNumber : long {
    errReturnWithoutGoSub = 3,
    errInvalidProcedureCall = 5,
    errOverflow = 6,
    errOutOfMemory = 7,
    errSubscriptOutOfRange = 9,
    errDivisionByZero = 11,
    errTypeMismatch = 13,
    errFileNotFound = 53,
    errFileAlreadyOpen = 55,
    errFileAlreadyExists = 58,
    errBadFileName = 52,            // bad file name or number
    errBadFileMode = 54,
    errBadRecordNumber = 63,
    errTooManyFiles = 67,
    errPermissionDenied = 70,
    errPathFileAccess = 75,
    errPathNotFound = 76,
    errObjectVariableNotSet = 91,
    errInvalidUseOfNull = 94,
    errInvalidPropertyValue = 380,
    errObjectRequired = 424,
    errCantCreateObject = 429,
    errKeyAlreadyAssociated = 457,
};

} // namespace VBA
