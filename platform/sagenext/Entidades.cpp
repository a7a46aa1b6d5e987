// The ERP's master records over the stand-in's tables ARTIGOS, CLIENTES and FORNECEDORES.
#include "Entidades.h"
#include "ErpErrors.h"
#include "ErpSession.h"

namespace SageApiNextPlus {

namespace {
// Each row ties a member name to its kind and its column, and this one table drives the SELECT,
// INSERT and UPDATE texts. A null column, as on StDisp, keeps the field on the object but out of
// all three. Column names are pasted into the SQL between backticks, so a new row also needs a
// matching column in ARTIGOS.
const FieldDef kArtigoFields[] = {
    {"Web", FieldKind::Int16, "WEB"},
    {"StatIs", FieldKind::Int16, "STATIS"},
    {"UltBru", FieldKind::Currency, "ULTBRU"},
    {"MedVer", FieldKind::Text, "MEDVER"},
    {"TmHor", FieldKind::Text, "TMHOR"},
    {"CodRef", FieldKind::Text, "CODREF"},
    {"ElVer", FieldKind::Text, "ELVER"},
    {"ElHor", FieldKind::Text, "ELHOR"},
    {"CFact", FieldKind::Currency, "CFACT"},
    {"PraExe", FieldKind::Int16, "PRAEXE"},
    {"TpValor", FieldKind::Int16, "TPVALOR"},
    {"Inacti", FieldKind::Int16, "INACTI"},
    {"CntCom", FieldKind::Text, "CNTCOM"},
    {"CntVen", FieldKind::Text, "CNTVEN"},
    {"ArtOuD", FieldKind::Int16, "ARTOUD"},
    {"PcmSI", FieldKind::Currency, "PCMSI"},
    {"PcmCI", FieldKind::Currency, "PCMCI"},
    {"PvpSIV", FieldKind::Currency, "PVPSIV"},
    {"PvpCIV", FieldKind::Currency, "PVPCIV"},
    {"CnMvIn", FieldKind::Text, "CNMVIN"},
    {"Valor", FieldKind::Currency, "VALOR"},
    {"DtExMi", FieldKind::Date, "DTEXMI"},
    {"PrzApr", FieldKind::Int16, "PRZAPR"},
    {"Dias52", FieldKind::Int16, "DIAS52"},
    {"DiasPe", FieldKind::Int16, "DIASPE"},
    {"DiasSk", FieldKind::Int16, "DIASSK"},
    {"CustFx", FieldKind::Currency, "CUSTFX"},
    {"QtdMin", FieldKind::Currency, "QTDMIN"},
    {"ExMinP", FieldKind::Currency, "EXMINP"},
    {"PrzEnt", FieldKind::Int16, "PRZENT"},
    {"UnVnd", FieldKind::Text, "UNVND"},
    {"UnCmp", FieldKind::Text, "UNCMP"},
    {"FactTr", FieldKind::Currency, "FACTTR"},
    {"FactEm", FieldKind::Currency, "FACTEM"},
    {"UnTran", FieldKind::Text, "UNTRAN"},
    {"UnEmb", FieldKind::Text, "UNEMB"},
    {"UnBase", FieldKind::Text, "UNBASE"},
    {"TpBem", FieldKind::Int16, "TPBEM"},
    {"DtSaid", FieldKind::Date, "DTSAID"},
    {"DtEntr", FieldKind::Date, "DTENTR"},
    {"Fornec", FieldKind::Text, "FORNEC"},
    {"CntInv", FieldKind::Text, "CNTINV"},
    {"PontoE", FieldKind::Currency, "PONTOE"},
    {"Custos", FieldKind::Currency, "CUSTOS"},
    {"Volume", FieldKind::Currency, "VOLUME"},
    {"Peso", FieldKind::Currency, "PESO"},
    {"Grupo", FieldKind::Text, "GRUPO"},
    {"StkRep", FieldKind::Currency, "STKREP"},
    {"CodPau", FieldKind::Text, "CODPAU"},
    {"DtUltC", FieldKind::Date, "DTULTC"},
    {"CtrSto", FieldKind::Int16, "CTRSTO"},
    {"SubFam", FieldKind::Text, "SUBFAM"},
    {"Famili", FieldKind::Text, "FAMILI"},
    {"BlNota", FieldKind::Text, "BLNOTA"},
    {"Observ", FieldKind::Text, "OBSERV"},
    {"DecQua", FieldKind::Int16, "DECQUA"},
    {"ArtAss", FieldKind::Text, "ARTASS"},
    {"ArtSub", FieldKind::Text, "ARTSUB"},
    {"StMax", FieldKind::Currency, "STMAX"},
    {"TCompo", FieldKind::Text, "TCOMPO"},
    {"CnComp", FieldKind::Text, "CNCOMP"},
    {"CnVend", FieldKind::Text, "CNVEND"},
    {"StMin", FieldKind::Currency, "STMIN"},
    {"UltPmp", FieldKind::Currency, "ULTPMP"},
    {"StDisp", FieldKind::Currency, nullptr},   // read from the stock of every warehouse
    {"Formul", FieldKind::Text, "FORMUL"},
    {"Prstnd", FieldKind::Currency, "PRSTND"},
    {"UltPrc", FieldKind::Currency, "ULTPRC"},
    {"IVA", FieldKind::Int16, "IVA"},
    {"Nome", FieldKind::Text, "NOME"},
    {"Abrev", FieldKind::Text, "ABREV"},
    {"Numero", FieldKind::Int32, "NUMERO"},
    {"Codigo", FieldKind::Text, "CODIGO"},
};
const FieldDef kClienteFields[] = {
    {"Codigo", FieldKind::Text, "CODIGO"},
    {"Nome", FieldKind::Text, "NOME"},
    {"Morada", FieldKind::Text, "MORADA"},
    {"NCONTR", FieldKind::Text, "NCONTR"},
    {"LOCAL_", FieldKind::Text, "LOCAL_"},
    {"CDPOST", FieldKind::Text, "CDPOST"},
    {"REGIVA", FieldKind::Text, "REGIVA"},
    {"Moeda", FieldKind::Text, "MOEDA"},
    {"VENDED", FieldKind::Text, "VENDED"},
    {"ZONAGE", FieldKind::Text, "ZONAGE"},
    {"Pais", FieldKind::Text, "PAIS"},
    {"Grupo", FieldKind::Text, "GRUPO"},
};
// Unlike the customer table, this one has no VENDED, ZONAGE or Grupo, so those members are not
// declared for a supplier.
const FieldDef kFornecedorFields[] = {
    {"Codigo", FieldKind::Text, "CODIGO"},
    {"Nome", FieldKind::Text, "NOME"},
    {"Morada", FieldKind::Text, "MORADA"},
    {"NCONTR", FieldKind::Text, "NCONTR"},
    {"LOCAL_", FieldKind::Text, "LOCAL_"},
    {"CDPOST", FieldKind::Text, "CDPOST"},
    {"REGIVA", FieldKind::Text, "REGIVA"},
    {"Moeda", FieldKind::Text, "MOEDA"},
    {"Pais", FieldKind::Text, "PAIS"},
};

// Looked up afresh on each call and null while nobody is logged in. Ler and Validar test for that;
// Inserir, Alterar and the article overrides use the pointer untested because one of those two has
// run first.
Session* session() { return Session::current(); }
} // namespace

MasterRecord::MasterRecord(const QString& className, std::span<const FieldDef> fields, const QString& table,
                           const QString& noun)
    : NextObject(className, fields), m_table(table), m_noun(noun)
{
}

// Follows the order of the field table and skips fields without a column, so StDisp is not asked
// for in Ler's SELECT.
QStringList MasterRecord::columns() const
{
    QStringList out;
    for (const auto& d : fieldDefs())
        if (d.column) out << QString::fromLatin1(d.column);
    return out;
}

QStringList MasterRecord::extraMembers() const
{
    return {QStringLiteral("Ler"), QStringLiteral("Validar"), QStringLiteral("Inserir"), QStringLiteral("Alterar")};
}

// Reads one record by its code. Both refusals come before the fields are reset, so a failed read
// leaves the values already on the object in place.
long MasterRecord::Ler(const QString& code)
{
    clearError();
    Session* s = session();
    if (!s) return refuse(erpSemSessao, QStringLiteral("Sessão do ERP não iniciada."));
    QStringList quoted;
    for (const QString& c : columns()) quoted << u'`' + c + u'`';
    // Table and column names cannot be bound as parameters, so they are formatted in from the
    // constants of this file; the caller's code is bound to the question mark.
    auto rs = s->query(QStringLiteral("SELECT %1 FROM %2 WHERE CODIGO = ?").arg(quoted.join(u", "), m_table), {code});
    if (rs->EOF_()) {
        // Drops the article and its space from the noun and capitalises the rest: "o artigo"
        // becomes "artigo", then "Artigo inexistente: " followed by the code.
        const QString noun = m_noun.mid(2);
        return refuse(erpRegistoInexistente, QStringLiteral("%1 inexistente: %2").arg(noun.left(1).toUpper() + noun.mid(1), code));
    }
    resetFields();
    // The index is shared by the definitions and the values, so a skipped field must still advance
    // it. Values are fetched by column name, not by position in the SELECT.
    for (int i = 0; i < int(fieldDefs().size()); ++i)
        if (fieldDefs()[size_t(i)].column) setFieldAt(i, rs->value(QString::fromLatin1(fieldDefs()[size_t(i)].column)));
    // Must follow the loop: the article's version looks up stock by the Codigo that has just been
    // loaded.
    afterRead();
    return done();
}

// Checks run from cheap to specific and the first failure is the one returned; 0 means the record
// may be written. The session is tested first because the length check and the article's own
// checks query through it.
long MasterRecord::Validar()
{
    clearError();
    if (!session()) return refuse(erpSemSessao, QStringLiteral("Sessão do ERP não iniciada."));
    if (text(QStringLiteral("Codigo")).trimmed().isEmpty())
        return refuse(erpCodigoObrigatorio, QStringLiteral("O código é obrigatório."));
    if (text(QStringLiteral("Nome")).trimmed().isEmpty())
        return refuse(erpNomeObrigatorio, QStringLiteral("O nome é obrigatório."));
    // An empty answer means that every text fits; otherwise the answer goes into the message to
    // tell the user what is too long.
    if (const QString over = session()->overlongText(*this, m_table); !over.isEmpty())
        return refuse(erpTextoLongoRegisto, QStringLiteral("Texto demasiado longo: %1").arg(over));
    return validateMore();
}

// Validates, makes sure the code is free, then writes one row. Validar's non-zero code is passed
// on unchanged, with the error it has already set.
long MasterRecord::Inserir()
{
    if (const long rc = Validar()) return rc;
    Session* s = session();
    const QString code = text(QStringLiteral("Codigo"));
    if (s->exists(QStringLiteral("SELECT 1 FROM %1 WHERE CODIGO = ?").arg(m_table), {code}))
        return refuse(erpRegistoExistente, QStringLiteral("Já existe %1 %2.").arg(m_noun, code));
    // The index test skips articles, which have no Moeda field. The currency is set on the object
    // itself, so the caller sees it afterwards, and it comes after the refusals so that a rejected
    // insert does not alter the field.
    if (fieldIndex(QStringLiteral("Moeda")) >= 0 && text(QStringLiteral("Moeda")).isEmpty())
        setField(QStringLiteral("Moeda"), s->scalar(QStringLiteral("SELECT MOEDANAC FROM PARAMETROS WHERE EMPRESA = ?"), {s->company()}));
    // The three lists grow in the same pass, which keeps the n-th mark beside the n-th column and
    // value. A supplier gives nine of each.
    QStringList cols, marks;
    VBA::VariantArray values;
    for (int i = 0; i < int(fieldDefs().size()); ++i) {
        const auto& d = fieldDefs()[size_t(i)];
        if (!d.column) continue;
        cols << u'`' + QString::fromLatin1(d.column) + u'`';
        marks << QStringLiteral("?");
        values << fieldAt(i);
    }
    s->exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(m_table, cols.join(u", "), marks.join(u", ")), values);
    return done();
}

// Writes every column except the code from the object's current values, not just the changed ones.
// Read the record with Ler first, or columns the caller did not fill are overwritten too. Codigo
// selects the row, so changing it addresses another record and does not rename this one.
long MasterRecord::Alterar()
{
    if (const long rc = Validar()) return rc;
    Session* s = session();
    const QString code = text(QStringLiteral("Codigo"));
    if (!s->exists(QStringLiteral("SELECT 1 FROM %1 WHERE CODIGO = ?").arg(m_table), {code})) {
        const QString noun = m_noun.mid(2);
        return refuse(erpRegistoInexistente, QStringLiteral("%1 inexistente: %2").arg(noun.left(1).toUpper() + noun.mid(1), code));
    }
    QStringList sets;
    VBA::VariantArray values;
    for (int i = 0; i < int(fieldDefs().size()); ++i) {
        const auto& d = fieldDefs()[size_t(i)];
        if (!d.column || QLatin1String(d.column) == QLatin1String("CODIGO")) continue;
        sets << u'`' + QString::fromLatin1(d.column) + QStringLiteral("` = ?");
        values << fieldAt(i);
    }
    // Goes last because the WHERE mark follows all the SET marks: a supplier binds eight values
    // and then the code, nine in total.
    values << code;
    s->exec(QStringLiteral("UPDATE %1 SET %2 WHERE CODIGO = ?").arg(m_table, sets.join(u", ")), values);
    return done();
}

// Maps a late-bound call to the C++ method, ignoring case. Get is accepted beside Method, so a
// call written like a property read works as well. Clearing found at the end reports that the name
// was not handled here, which also happens for a Let or Set on these names.
VBA::Variant MasterRecord::member(const QString& name, CallType type, QList<VBA::Variant>& args, bool& found)
{
    found = true;
    if (type == CallType::Method || type == CallType::Get) {
        if (name.compare(u"Ler", Qt::CaseInsensitive) == 0) {
            requireArgs(args, 1, 1, name);
            // The result is narrowed to 32 bits because a VBA Long has that size, while a C++ long
            // has 64 on some platforms.
            return int32_t(Ler(VBA::CStr(VBA::NullTo(args[0], QString()))));
        }
        if (name.compare(u"Validar", Qt::CaseInsensitive) == 0) { requireArgs(args, 0, 0, name); return int32_t(Validar()); }
        if (name.compare(u"Inserir", Qt::CaseInsensitive) == 0) { requireArgs(args, 0, 0, name); return int32_t(Inserir()); }
        if (name.compare(u"Alterar", Qt::CaseInsensitive) == 0) { requireArgs(args, 0, 0, name); return int32_t(Alterar()); }
    }
    found = false;
    return {};
}

Artigos::Artigos() : MasterRecord(QStringLiteral("Artigos"), kArtigoFields, QStringLiteral("ARTIGOS"), QStringLiteral("o artigo")) {}

// Runs as the last step of Validar, so code, name, text lengths and session have already passed.
// The VAT code must exist in TAXASIVA, not merely be filled in.
long Artigos::validateMore()
{
    if (text(QStringLiteral("UnBase")).trimmed().isEmpty())
        return refuse(erpUnidadeObrigatoria, QStringLiteral("A unidade base é obrigatória."));
    const VBA::Variant iva = field(QStringLiteral("IVA"));
    if (!session()->exists(QStringLiteral("SELECT 1 FROM TAXASIVA WHERE CODIGO = ?"), {iva}))
        return refuse(erpTaxaIvaDesconhecida, QStringLiteral("Taxa de IVA desconhecida: %1").arg(VBA::CStr(iva)));
    return 0;
}

// Adds up the stock over all warehouses: rows of 10 and 5 give 15. SUM over no rows is NULL, so
// COALESCE makes an article without warehouse rows show 0. The figure is a snapshot from the last
// Ler and does not follow later movements.
void Artigos::afterRead()
{
    const VBA::Variant stock = session()->scalar(QStringLiteral("SELECT COALESCE(SUM(EXISTENC), 0) FROM ARTARM WHERE ARTIGO = ?"),
                                                 {text(QStringLiteral("Codigo"))});
    setField(QStringLiteral("StDisp"), stock);
}

// Catches writes to StDisp before the base class sees them and raises VBA's read-only property
// error. afterRead is not stopped by this, since it stores the value through setField.
VBA::Variant Artigos::member(const QString& name, CallType type, QList<VBA::Variant>& args, bool& found)
{
    if (name.compare(u"StDisp", Qt::CaseInsensitive) == 0 && (type == CallType::Let || type == CallType::Set)) {
        found = true;
        raise(383, QStringLiteral("'StDisp' property is read-only"));
    }
    return MasterRecord::member(name, type, args, found);
}

Clientes::Clientes() : MasterRecord(QStringLiteral("Clientes"), kClienteFields, QStringLiteral("CLIENTES"), QStringLiteral("o cliente")) {}

Fornecedores::Fornecedores()
    : MasterRecord(QStringLiteral("Fornecedores"), kFornecedorFields, QStringLiteral("FORNECEDORES"), QStringLiteral("o fornecedor"))
{
}

} // namespace SageApiNextPlus
