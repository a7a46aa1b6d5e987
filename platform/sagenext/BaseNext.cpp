// The ERP session object and the application parameters.
#include "BaseNext.h"
#include "ErpErrors.h"
#include "ErpSession.h"

namespace SageApiNextPlus {

namespace {
// No column names here: the caller writes these values and Iniciar reads them.
const FieldDef kBaseFields[] = {
    {"PercLOG", FieldKind::Text, nullptr},
    {"PercIni", FieldKind::Text, nullptr},
    {"Empresa", FieldKind::Text, nullptr},
    {"Login", FieldKind::Text, nullptr},
    {"PassWord", FieldKind::Text, nullptr},
};
// The third entry is the column in PARAMETROS. The constructor reads each one by name, so a new
// row here also needs its column in that SELECT.
const FieldDef kParamFields[] = {
    {"LigacaoACtb", FieldKind::Int16, "LIGACTB"},
    {"MoedaNacional", FieldKind::Text, "MOEDANAC"},
    {"RegIvaNacional", FieldKind::Text, "REGIVANAC"},
};
} // namespace

BaseNext::BaseNext() : NextObject(QStringLiteral("BaseNext"), kBaseFields) {}

long BaseNext::Iniciar()
{
    clearError();
    QString message;
    // A start that returns 0 leaves the session in m_session; any other code goes back to the
    // caller together with the message.
    const long rc = Session::start(text(QStringLiteral("PercIni")), text(QStringLiteral("PercLOG")),
                                   text(QStringLiteral("Empresa")), text(QStringLiteral("Login")),
                                   text(QStringLiteral("PassWord")), message, m_session);
    return rc == 0 ? done() : refuse(rc, message);
}

long BaseNext::Terminar()
{
    clearError();
    // Calling this without a started session does no harm: resetting an empty pointer does nothing
    // and the result is still success.
    m_session.reset();   // the session ends with its last holder
    return done();
}

QStringList BaseNext::extraMembers() const { return {QStringLiteral("Iniciar"), QStringLiteral("Terminar")}; }

VBA::Variant BaseNext::member(const QString& name, CallType type, QList<VBA::Variant>& args, bool& found)
{
    found = true;
    // Only reading is stopped here. A write falls through to the end, where found = false says
    // this class did not handle the name.
    if (name.compare(u"PassWord", Qt::CaseInsensitive) == 0 && type == CallType::Get)
        raise(438, QStringLiteral("Object doesn't support this property or method: PassWord"));   // write-only
    if (name.compare(u"Iniciar", Qt::CaseInsensitive) == 0) {
        requireArgs(args, 0, 0, name);
        return int32_t(Iniciar());
    }
    if (name.compare(u"Terminar", Qt::CaseInsensitive) == 0) {
        requireArgs(args, 0, 0, name);
        return int32_t(Terminar());
    }
    found = false;
    return {};
}

ParametrosAplicacao::ParametrosAplicacao() : NextObject(QStringLiteral("ParametrosAplicacao"), kParamFields)
{
    Session* s = Session::current();
    // Without a session, or without a row for its company, the fields keep their initial values
    // and no error is raised.
    if (!s) return;
    auto rs = s->query(QStringLiteral("SELECT LIGACTB, MOEDANAC, REGIVANAC FROM PARAMETROS WHERE EMPRESA = ?"), {s->company()});
    if (rs->EOF_()) return;
    // The index i serves both the table and the object's fields, so the two must keep the same
    // order.
    for (int i = 0; i < int(std::size(kParamFields)); ++i)
        setFieldAt(i, rs->value(QString::fromLatin1(kParamFields[i].column)));
}

VBA::Variant ParametrosAplicacao::member(const QString& name, CallType type, QList<VBA::Variant>&, bool& found)
{
    // The parameters are read-only.
    found = (type == CallType::Let || type == CallType::Set) && fieldIndex(name) >= 0;
    // Only writes to a known field get here: assigning MoedaNacional raises 383, while reading it
    // leaves found false.
    if (found) raise(383, QStringLiteral("'%1' property is read-only").arg(name));
    return {};
}

} // namespace SageApiNextPlus
