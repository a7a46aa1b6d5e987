#pragma once
// Forward declarations and the shared-pointer names of the ADODB objects.
#include "AdoEnums.h"
#include <cstdint>
#include <memory>

namespace ADODB {

class Connection;
class Recordset;
class Fields;
class Field;
class Command;
class Parameters;
class Parameter;
class Stream;
class Errors;
class Error;

using ConnectionPtr = std::shared_ptr<Connection>;
using RecordsetPtr = std::shared_ptr<Recordset>;
using FieldsPtr = std::shared_ptr<Fields>;
using FieldPtr = std::shared_ptr<Field>;
using CommandPtr = std::shared_ptr<Command>;
using ParametersPtr = std::shared_ptr<Parameters>;
using ParameterPtr = std::shared_ptr<Parameter>;
using StreamPtr = std::shared_ptr<Stream>;
using ErrorsPtr = std::shared_ptr<Errors>;
using ErrorPtr = std::shared_ptr<Error>;

namespace detail {
struct ConnectionImpl;
struct RecordsetCore;
}

// A cell's number, money or date, for ordering rows without building their values.
struct OrderValue {
    enum Kind : uint8_t { None, Number, Money, Date } kind = None;
    double real = 0;               // Number, Date
    int64_t money = 0;             // Money: the currency's raw value
};

} // namespace ADODB
