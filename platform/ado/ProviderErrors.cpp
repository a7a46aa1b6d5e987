// ADO's own error texts.
// Error texts, type helpers and value conversions shared by the ADODB objects.
#include "ConnectionImpl.h"
#include "Connection.h"
#include <QDate>
#include <cmath>

namespace ADODB::detail {

// A number without a case gives an empty string instead of failing, so raising such a number
// without a description of its own gives an error with no text.
QString adoText(long number)
{
    switch (number) {
    case adErrInvalidArgument:
        return QStringLiteral("Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another.");
    case adErrNoCurrentRecord:
        return QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current record.");
    case adErrIllegalOperation: return QStringLiteral("Operation is not allowed in this context.");
    case adErrFeatureNotAvailable:
        return QStringLiteral("Current Recordset does not support updating. This may be a limitation of the provider, or of the selected locktype.");
    case adErrItemNotFound:
        return QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal.");
    case adErrObjectInCollection: return QStringLiteral("Object is already in collection. Cannot append.");
    case adErrDataConversion: return QStringLiteral("Application uses a value of the wrong type for the current operation.");
    case adErrObjectClosed: return QStringLiteral("Operation is not allowed when the object is closed.");
    case adErrObjectOpen: return QStringLiteral("Operation is not allowed when the object is open.");
    case adErrProviderNotFound: return QStringLiteral("Provider cannot be found. It may not be properly installed.");
    case adErrInvalidConnection:
        return QStringLiteral("The connection cannot be used to perform this operation. It is either closed or invalid in this context.");
    case adErrInvalidTransaction: return QStringLiteral("No transaction is active.");
    default: return {};
    }
}

// Callers count on this not returning: Requery, for one, uses c.connection on the line after
// raising for a null one. A new way of reporting errors must therefore still leave by an
// exception.
void raiseAdo(long number, const QString& source, const QString& description)
{
    // The caller's description wins over the stock text. With adErrInvalidArgument, setBookmark's
    // "The bookmark is not valid." replaces the general sentence about arguments, while
    // setAbsolutePosition passes no description and gets that sentence.
    VBA::Raise(number, source, description.isEmpty() ? adoText(number) : description);
}

} // namespace ADODB::detail
