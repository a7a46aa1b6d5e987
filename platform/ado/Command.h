/*
 * Holds a statement's text, type, timeout and parameters until Execute runs them on a connection.
 * A caller sets the connection and text, creates parameters, appends them to the command's list
 * and then executes. Parameters are held by shared pointer, so one can be changed between runs
 * without being appended again.
 */
#pragma once
// ADODB.Command with typed parameters. Text commands bind their "?" markers in order; stored
// procedures run through the ODBC call escape ({call name(?, ...)}).
#include "AdoForward.h"
#include "Variant.h"
#include <QList>
#include <QObject>
#include <QString>

namespace ADODB {

// The setters store values unchecked; a value that does not fit its type or size is reported only
// when Execute binds it.
class Parameter {
public:
    QString Name() const { return m_name; }
    void setName(const QString& n) { m_name = n; }
    DataTypeEnum Type() const { return m_type; }
    void setType(DataTypeEnum t) { m_type = t; }
    ParameterDirectionEnum Direction() const { return m_direction; }
    void setDirection(ParameterDirectionEnum d) { m_direction = d; }
    long Size() const { return m_size; }
    void setSize(long s) { m_size = s; }
    long Attributes() const { return m_attributes; }
    void setAttributes(long a) { m_attributes = a; }
    int Precision() const { return m_precision; }
    void setPrecision(int p) { m_precision = p; }
    int NumericScale() const { return m_scale; }
    void setNumericScale(int s) { m_scale = s; }
    VBA::Variant Value() const { return m_value; }
    void setValue(const VBA::Variant& v) { m_value = v; }

private:
    QString m_name;
    DataTypeEnum m_type = adEmpty;
    ParameterDirectionEnum m_direction = adParamInput;
    // In characters for text; zero or less turns off the length check in Execute.
    long m_size = 0;
    long m_attributes = 0;
    int m_precision = 0;
    // Handed to the value conversion in Execute together with the type.
    int m_scale = 0;
    VBA::Variant m_value;
};

// List order is binding order, so the position of an item matters more than its name.
class Parameters {
public:
    long Count() const { return long(m_items.size()); }
    ParameterPtr Item(int index) const;             // 0-based; 3265 when out of range
    ParameterPtr Item(const QString& name) const;   // case-insensitive; 3265 when absent
    ParameterPtr operator[](int index) const { return Item(index); }
    ParameterPtr operator[](const QString& name) const { return Item(name); }
    void Append(const ParameterPtr& p);             // 3001 for nullptr
    // A string selects by name, anything else is converted to a 0-based number; raises 3265 when
    // nothing matches.
    void Delete(const VBA::Variant& index);
    void Refresh() {}
    const QList<ParameterPtr>& items() const { return m_items; }

private:
    QList<ParameterPtr> m_items;
};

class Command : public QObject, public std::enable_shared_from_this<Command> {
    Q_OBJECT
    Q_PROPERTY(QString CommandText READ CommandText WRITE setCommandText)
    Q_PROPERTY(int CommandType READ CommandType WRITE setCommandType)
    Q_PROPERTY(int CommandTimeout READ CommandTimeout WRITE setCommandTimeout)
public:
    static CommandPtr create();

    ConnectionPtr ActiveConnection() const { return m_connection; }
    // Accepts a closed or null connection; Execute is where that is refused.
    void setActiveConnection(const ConnectionPtr& c) { m_connection = c; }
    QString CommandText() const { return m_text; }
    void setCommandText(const QString& t) { m_text = t; }
    int CommandType() const { return m_type; }
    // Any type other than stored procedure, table or table-direct makes Execute run the text as
    // written.
    void setCommandType(int t) { m_type = CommandTypeEnum(t); }
    int CommandTimeout() const { return m_timeout; }   // 30 s by default, 0 = none
    void setCommandTimeout(int seconds) { m_timeout = seconds; }
    bool Prepared() const { return m_prepared; }
    void setPrepared(bool p) { m_prepared = p; }
    QString Name() const { return m_name; }
    void setName(const QString& n) { m_name = n; }
    int State() const { return adStateClosed; }
    // Gives out the command's own list, not a copy, so appending through it changes what Execute
    // binds.
    ParametersPtr Parameters() const { return m_parameters; }

    // Static, so the new parameter belongs to no command until the caller appends it.
    static ParameterPtr CreateParameter(const QString& name = {}, DataTypeEnum type = adEmpty,
                                        ParameterDirectionEnum direction = adParamInput, long size = 0,
                                        const VBA::Variant& value = {});
    // Runs the command. `parameters` (a Variant array) overrides the input values in order.
    // A statement or procedure that gives rows returns an open recordset, otherwise nullptr.
    RecordsetPtr Execute(long* recordsAffected = nullptr, const VBA::Variant& parameters = {},
                         long options = adOptionUnspecified);
    void Cancel() {}

private:
    // Private, so that commands are made through create() and are owned by a shared pointer.
    Command() = default;
    ConnectionPtr m_connection;
    QString m_text;
    CommandTypeEnum m_type = adCmdUnspecified;
    int m_timeout = 30;
    bool m_prepared = false;
    QString m_name;
    // The qualified name is needed because the member function Parameters() hides the class inside
    // Command.
    ParametersPtr m_parameters = std::make_shared<ADODB::Parameters>();
};

} // namespace ADODB
