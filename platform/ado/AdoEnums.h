/*
 * Gives the ADODB code its shared numeric vocabulary: options, states and data types as unscoped
 * enums, and errors as plain long values. The enums convert to int without a cast, and because
 * they are unscoped, their member names share the ADODB namespace and must differ across enums.
 * Some sets are single choices while others are bit masks, so the way to test a value depends on
 * its enum. Errors come in two families that cannot collide: ADO's own numbers are positive, and
 * those in Provider are negative.
 */
#pragma once
// ADO's enumerations with their numeric values.

namespace ADODB {

enum CursorTypeEnum : int {
    adOpenUnspecified = -1, adOpenForwardOnly = 0, adOpenKeyset = 1, adOpenDynamic = 2, adOpenStatic = 3,
};

enum LockTypeEnum : int {
    adLockUnspecified = -1, adLockReadOnly = 1, adLockPessimistic = 2, adLockOptimistic = 3,
    adLockBatchOptimistic = 4,
};

enum CursorLocationEnum : int { adUseNone = 1, adUseServer = 2, adUseClient = 3 };

// These values share no bit with the positive ExecuteOptionEnum values, so a combined Options
// number can be split again by masking. For example, adCmdText | adExecuteNoRecords is 1 + 0x80 =
// 129. A new member must keep clear of those bits.
enum CommandTypeEnum : int {
    adCmdUnspecified = -1, adCmdText = 1, adCmdTable = 2, adCmdStoredProc = 4, adCmdUnknown = 8,
    adCmdFile = 256, adCmdTableDirect = 512,
};

// Test for -1 before masking: it has every bit set, so it seems to contain each option, and
// combining it with a command type gives -1 again, losing the type. Two options joined with |
// become a plain int, not this enum.
enum ExecuteOptionEnum : int {
    adOptionUnspecified = -1, adAsyncExecute = 0x10, adAsyncFetch = 0x20, adAsyncFetchNonBlocking = 0x40,
    adExecuteNoRecords = 0x80, adExecuteStream = 0x400, adExecuteRecord = 0x800,
};
// A command type and execute options make one Options value.
constexpr long operator|(CommandTypeEnum type, ExecuteOptionEnum option) { return long(type) | long(option); }

enum ConnectOptionEnum : int { adConnectUnspecified = -1, adAsyncConnect = 0x10 };

// The nonzero states are bits and can hold together: open while fetching is 1 + 8 = 9. Test them
// with &, but compare with == for adStateClosed, as masking with 0 always gives 0.
enum ObjectStateEnum : int {
    adStateClosed = 0, adStateOpen = 1, adStateConnecting = 2, adStateExecuting = 4, adStateFetching = 8,
};

// DeclaredType::type in AccessSql.h keeps one of these as a plain int, and its initial 0 equals
// adEmpty. The values are codes, not flags, so compare them whole.
enum DataTypeEnum : int {
    adEmpty = 0, adSmallInt = 2, adInteger = 3, adSingle = 4, adDouble = 5, adCurrency = 6, adDate = 7,
    adBSTR = 8, adIDispatch = 9, adError = 10, adBoolean = 11, adVariant = 12, adIUnknown = 13,
    adDecimal = 14, adTinyInt = 16, adUnsignedTinyInt = 17, adUnsignedSmallInt = 18, adUnsignedInt = 19,
    adBigInt = 20, adUnsignedBigInt = 21, adFileTime = 64, adGUID = 72, adBinary = 128, adChar = 129,
    adWChar = 130, adNumeric = 131, adUserDefined = 132, adDBDate = 133, adDBTime = 134,
    adDBTimeStamp = 135, adChapter = 136, adPropVariant = 138, adVarNumeric = 139, adVarChar = 200,
    adLongVarChar = 201, adVarWChar = 202, adLongVarWChar = 203, adVarBinary = 204, adLongVarBinary = 205,
};

// A bit mask, apart from adFldUnspecified, whose -1 would pass every flag test and so has to be
// ruled out first.
enum FieldAttributeEnum : int {
    adFldUnspecified = -1, adFldMayDefer = 0x2, adFldUpdatable = 0x4, adFldUnknownUpdatable = 0x8,
    adFldFixed = 0x10, adFldIsNullable = 0x20, adFldMayBeNull = 0x40, adFldLong = 0x80, adFldRowID = 0x100,
    adFldRowVersion = 0x200, adFldCacheDeferred = 0x1000, adFldIsChapter = 0x2000,
    adFldNegativeScale = 0x4000, adFldKeyColumn = 0x8000, adFldIsRowURL = 0x10000,
    adFldIsDefaultStream = 0x20000, adFldIsCollection = 0x40000,
};

// Input and output act as bits here: adParamInputOutput is 1 | 2 = 3.
enum ParameterDirectionEnum : int {
    adParamUnknown = 0, adParamInput = 1, adParamOutput = 2, adParamInputOutput = 3, adParamReturnValue = 4,
};

enum ParameterAttributesEnum : int {
    adParamSigned = 0x10, adParamNullable = 0x40, adParamLong = 0x80,
};

enum AffectEnum : int { adAffectCurrent = 1, adAffectGroup = 2, adAffectAll = 3, adAffectAllChapters = 4 };

enum EditModeEnum : int { adEditNone = 0, adEditInProgress = 1, adEditAdd = 2, adEditDelete = 4 };

// Bits that can be combined: a modified row that met a concurrency conflict is 0x2 | 0x800 =
// 0x802. adRecOK is the absence of all of them.
enum RecordStatusEnum : int {
    adRecOK = 0, adRecNew = 0x1, adRecModified = 0x2, adRecDeleted = 0x4, adRecUnmodified = 0x8,
    adRecInvalid = 0x10, adRecMultipleChanges = 0x40, adRecPendingChanges = 0x80, adRecCanceled = 0x100,
    adRecCantRelease = 0x400, adRecConcurrencyViolation = 0x800, adRecIntegrityViolation = 0x1000,
    adRecMaxChangesExceeded = 0x2000, adRecObjectOpen = 0x4000, adRecOutOfMemory = 0x8000,
    adRecPermissionDenied = 0x10000, adRecSchemaViolation = 0x20000, adRecDBDeleted = 0x40000,
};

enum FilterGroupEnum : int {
    adFilterNone = 0, adFilterPendingRecords = 1, adFilterAffectedRecords = 2,
    adFilterFetchedRecords = 3, adFilterConflictingRecords = 5,
};

// Negative so that they cannot be mistaken for a record position, which ADO counts from 1.
enum PositionEnum : int { adPosUnknown = -1, adPosBOF = -2, adPosEOF = -3 };

enum BookmarkEnum : int { adBookmarkCurrent = 0, adBookmarkFirst = 1, adBookmarkLast = 2 };

enum SearchDirectionEnum : int { adSearchBackward = -1, adSearchForward = 1 };

// Some members are unions of others: adModeReadWrite is 1 | 2, and adModeShareExclusive is 4 | 8.
// Testing for exclusive needs (mode & 0xc) == 0xc, since a nonzero result alone may come from just
// one of the deny bits.
enum ConnectModeEnum : int {
    adModeUnknown = 0, adModeRead = 1, adModeWrite = 2, adModeReadWrite = 3, adModeShareDenyRead = 4,
    adModeShareDenyWrite = 8, adModeShareExclusive = 0xc, adModeShareDenyNone = 0x10,
    adModeRecursive = 0x400000,
};

// Three pairs are synonyms with equal values, such as adXactBrowse and adXactReadUncommitted, so a
// switch can have a case for only one name of each pair.
enum IsolationLevelEnum : int {
    adXactUnspecified = -1, adXactChaos = 0x10, adXactReadUncommitted = 0x100, adXactBrowse = 0x100,
    adXactCursorStability = 0x1000, adXactReadCommitted = 0x1000, adXactRepeatableRead = 0x10000,
    adXactSerializable = 0x100000, adXactIsolated = 0x100000,
};

enum StreamTypeEnum : int { adTypeBinary = 1, adTypeText = 2 };
enum StreamOpenOptionsEnum : int { adOpenStreamUnspecified = -1, adOpenStreamAsync = 1, adOpenStreamFromRecord = 4 };
// Negative, which leaves nonnegative numbers free to mean a count to read.
enum StreamReadEnum : int { adReadAll = -1, adReadLine = -2 };
enum StreamWriteEnum : int { adWriteChar = 0, adWriteLine = 1 };
enum SaveOptionsEnum : int { adSaveCreateNotExist = 1, adSaveCreateOverWrite = 2 };
// adCR and adLF are the character codes themselves, but adCRLF stands for two characters and is
// only a marker. It must be turned into the pair 13, 10 and not cast to a character.
enum LineSeparatorEnum : int { adCR = 13, adCRLF = -1, adLF = 10 };

// ADO's own run-time errors, as the runtime's Err.Number shows them.
enum ErrorValueEnum : long {
    adErrInvalidArgument = 3001,
    adErrOpeningFile = 3002,
    adErrReadFile = 3003,
    adErrWriteFile = 3004,
    adErrNoCurrentRecord = 3021,
    adErrIllegalOperation = 3219,
    adErrCantChangeProvider = 3220,
    adErrInTransaction = 3246,
    adErrFeatureNotAvailable = 3251,
    adErrItemNotFound = 3265,
    adErrObjectInCollection = 3367,
    adErrObjectNotSet = 3420,
    adErrDataConversion = 3421,
    adErrObjectClosed = 3704,
    adErrObjectOpen = 3705,
    adErrProviderNotFound = 3706,
    adErrBoundToCommand = 3707,
    adErrInvalidParamInfo = 3708,
    adErrInvalidConnection = 3709,
    adErrNotReentrant = 3710,
    adErrStillExecuting = 3711,
    adErrOperationCancelled = 3712,
    adErrStillConnecting = 3713,
    adErrInvalidTransaction = 3714,
    adErrNotExecuting = 3715,
    adErrUnsafeOperation = 3716,
    // The list is not in strict numeric order from here on, so search by value before adding a
    // number.
    adErrFieldsUpdateFailed = 3640,
    adErrCannotComplete = 3732,
    adErrIntegrityViolation = 3719,
    adErrPermissionDenied = 3720,
    adErrDataOverflow = 3721,
    adErrSchemaViolation = 3722,
    adErrSignMismatch = 3723,
    adErrCantConvertvalue = 3724,
    adErrCantCreate = 3725,
    adErrColumnNotOnThisRow = 3726,
    adErrURLDoesNotExist = 3727,
    adErrTreePermissionDenied = 3728,
    adErrInvalidURL = 3729,
    adErrResourceLocked = 3730,
    adErrResourceExists = 3731,
    adErrVolumeNotFound = 3733,
    adErrOutOfSpace = 3734,
};

// Provider failures (OLE DB HRESULTs) as the runtime's Err.Number shows them: the signed 32-bit value.
constexpr long hresultNumber(unsigned int hr) { return long(int(hr)); }
namespace Provider {
// hresultNumber goes through int before widening to long. Where long has 64 bits, a direct
// conversion from unsigned would give 2147500037 instead of -2147467259, and comparisons with the
// signed number would fail.
constexpr long Unspecified = hresultNumber(0x80004005u);     // E_FAIL: connection, file, generic
constexpr long Timeout = hresultNumber(0x80040E31u);         // query time-out
// As a signed number this is -2147217900, the code that translateAccessSql is declared to raise
// for text that cannot be a statement.
constexpr long Syntax = hresultNumber(0x80040E14u);          // syntax / statement error
constexpr long NoSuchTable = hresultNumber(0x80040E37u);     // unknown table
// A different number from adErrIntegrityViolation (3719), so a handler that checks for one does
// not catch the other.
constexpr long Integrity = hresultNumber(0x80040E2Fu);       // constraint violated
constexpr long LoginFailed = hresultNumber(0x80040E4Du);     // authentication
constexpr long TextTooLong = hresultNumber(0x80040E57u);     // data truncated / too long
constexpr long RowChanged = hresultNumber(0x80040E38u);      // batch row changed by someone else
constexpr long ErrorsOccurred = hresultNumber(0x80040E21u);  // multiple-step operation errors
// Likewise separate from adErrDataConversion (3421), which is ADO's own error and not the
// provider's.
constexpr long DataConversion = hresultNumber(0x80040E07u);  // bad value for the type
}

} // namespace ADODB
