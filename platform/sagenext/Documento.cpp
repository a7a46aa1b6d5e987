// Commercial documents of the ERP stand-in: validation, numbering, the rows of DOCGCCAB,
// DOCGCLIN and LOTEMOVS, and the stock and lot movements they make.
#include "Documento.h"
#include "Descontos.h"
#include "ErpErrors.h"
#include "VbError.h"
#include "ErpSession.h"
#include <QRegularExpression>

namespace SageApiNextPlus {

namespace {
// Maps the header fields to DOCGCCAB. writeRows and Ler walk this table by index and take the
// column name from each entry, so a new entry needs a real column. Ano, NossoNoDocumento and Data
// are picked out by name in writeRows, and Data again in Ler; renaming one here silently drops its
// special handling.
const FieldDef kCabFields[] = {
    {"TipoDocumento", FieldKind::Text, "TPDOC"},
    {"Serie", FieldKind::Int16, "SERIE"},
    {"NossoNoDocumento", FieldKind::Int32, "NNUMDOC"},
    {"Ano", FieldKind::Int16, "ANO"},
    {"TipoPreco", FieldKind::Int16, "TPPRECO"},
    {"Terceiro", FieldKind::Text, "TERCEIRO"},
    {"Data", FieldKind::DateText, "DATA"},
    {"Sector", FieldKind::Text, "SECTOR"},
    {"VossoNoDocumento", FieldKind::Text, "VNUMDOC"},
    {"DescontoCabecalho", FieldKind::Currency, "DESCCAB"},
    {"Vendedor", FieldKind::Text, "VENDEDOR"},
    {"RegimeIva", FieldKind::Text, "RGIVA"},
    {"Moeda", FieldKind::Text, "MOEDA"},
    {"IvaIncluido", FieldKind::Bool16, "IVAINC"},
    {"DescontoPagamento", FieldKind::Currency, "DESCPP"},
    {"PrazoDePagamento", FieldKind::Text, "PRAZOPGT"},
    {"ModoDePagamento", FieldKind::Text, "MODOPGT"},
    {"ModoExpedicao", FieldKind::Text, "EXPEDIR"},
    {"OndeEnviarDoc", FieldKind::Text, "ONDEENV"},
    {"OndeEntregarDoc", FieldKind::Text, "ONDEENTR"},
    {"NumeroContribuinte", FieldKind::Text, "NCONTRIB"},
    {"ArredondamentoIva", FieldKind::Int16, "ARREDIVA"},
    {"Observacoes", FieldKind::Text, "OBSERV"},
    {"GestorDeConta", FieldKind::Text, "GESCNT"},
    {"PesoTotal", FieldKind::Double, "PESOTOT"},
    {"VolumeTotal", FieldKind::Double, "VOLTOT"},
    {"LocalCarga", FieldKind::Text, "LOCALCG"},
    {"MeioDeTransporte", FieldKind::Text, "MEIOTRP"},
    {"EncAprovada", FieldKind::Int16, "APROVADO"},
    {"DataAprovacao", FieldKind::Text, "DATAAPRO"},
    {"ResponsavelApro", FieldKind::Text, "RESPAPRO"},
    {"Processo", FieldKind::Text, "PROCESSO"},
    {"Ean", FieldKind::Text, "EAN"},
    {"Matricula", FieldKind::Text, "MATRICUL"},
    {"DataCarga", FieldKind::Text, "DTCARGA"},
    {"HoraCarga", FieldKind::Text, "HORA"},
    {"DataDescarga", FieldKind::Text, "DATADES"},
    {"HoraDescarga", FieldKind::Text, "HORADES"},
    {"MoradaDescarga", FieldKind::Text, "MORADADSG"},
    {"LocalDescarga", FieldKind::Text, "LOCALDSG"},
    {"CodigoPostalDescarga", FieldKind::Text, "CDPOSTDSG"},
    {"PaisDescarga", FieldKind::Text, "PAISDSG"},
    {"DataVencimento", FieldKind::Text, "DATAVENC"},
    {"DataLancamento", FieldKind::Text, "DATALANC"},
    {"ComissaoVendedor", FieldKind::Currency, "COMISSAO"},
    {"DescontoCabValor", FieldKind::Currency, "DESCCABV"},
    {"Liquidado", FieldKind::Int16, "LIQUIDADO"},
    {"Convertido", FieldKind::Int16, "CONVERTIDO"},
    {"ManualExternalSerie", FieldKind::Text, "MANEXTSER"},
    {"ManualExternalInvoiceNo", FieldKind::Text, "MANEXTNUM"},
    {"ATDocCodeID", FieldKind::Text, "ATDOCID"},
    {"Reference", FieldKind::Text, "REFERENCIA"},
    {"Reason", FieldKind::Text, "MOTIVO"},
};

// Maps the line fields to DOCGCLIN, for both writing and reading. writeRows puts six columns of
// its own in front of these (the document key, VALMOV and VALSTK), so none of those may be listed
// here.
const FieldDef kLinFields[] = {
    {"NumeroDaLinha", FieldKind::Int16, "NUMLINHA"},
    {"TipoDeLinha", FieldKind::Int16, "TPLINHA"},
    {"Artigo", FieldKind::Text, "ARTIGO"},
    {"Armazem", FieldKind::Text, "ARMAZEM"},
    {"Descricao", FieldKind::Text, "DESCR"},
    {"PrecoUnitario", FieldKind::Currency, "PRUNIT"},
    {"PrecoUnitarioIntroduzido", FieldKind::Currency, "PRUNITI"},
    {"Quantidade", FieldKind::Currency, "QUANT"},
    {"QuantidadeOrigem", FieldKind::Currency, "QUANTORI"},
    {"Desconto", FieldKind::Text, "DESCONTO"},
    {"IvaLinhas", FieldKind::Int32, "IVA"},
    {"TaxaIVA", FieldKind::Currency, "TAXAIVA"},
    {"TaxaDesconto", FieldKind::Currency, "TXDESC"},
    {"Unidade", FieldKind::Text, "UNIDADE"},
    {"Factor", FieldKind::Currency, "FACTOR"},
    {"Orano", FieldKind::Int16, "ORANO"},
    {"Ordoc", FieldKind::Text, "ORDOC"},
    {"Orserie", FieldKind::Int16, "ORSERIE"},
    {"Ornum", FieldKind::Int32, "ORNUM"},
    {"LinhaOriginal", FieldKind::Int16, "ORLIN"},
    {"DescontoValor", FieldKind::Currency, "DESCVAL"},
    {"DescricaoRTF", FieldKind::Text, "DESCRTF"},
    {"Descritor", FieldKind::Text, "DESCRITOR"},
    {"LinhaAnulada", FieldKind::Int16, "ANULADA"},
    {"NumeroSerie", FieldKind::Text, "NUMSERIE"},
    {"VossoLote", FieldKind::Text, "VOSSLOTE"},
};

// NumeroLinhaDocComercial has no column because it counts article lines only, while LOTEMOVS
// stores the line's NUMLINHA. writeRows converts one to the other and Ler converts back.
const FieldDef kLoteFields[] = {
    {"QuantidadeMovimentada", FieldKind::Double, "QUANT"},
    {"NumeroLinhaDocComercial", FieldKind::Int16, nullptr},
};

// DataEntrada has no column in LOTEMOVS. It is written to ARTLOT.DTAENTRA when an entry creates
// the lot, and Ler gets it back through a join.
const FieldDef kCamposFields[] = {
    {"CodigoLote", FieldKind::Text, "CODLOT"},
    {"Artigo", FieldKind::Text, "ARTIGO"},
    {"VossoLote", FieldKind::Text, "VOSSLOTE"},
    {"Armazem", FieldKind::Text, "ARMAZEM"},
    {"DataEntrada", FieldKind::DateText, nullptr},
    {"DataValidade", FieldKind::DateText, "VALIDADE"},
};

// Origem belongs to the document object and not to Cab, but it is stored in the DOCGCCAB row, so
// writeRows and Ler handle it apart from the header table.
const FieldDef kDocFields[] = {
    {"Origem", FieldKind::Int32, "ORIGEM"},
};

const QString kNoSession = QStringLiteral("Sessão do ERP não iniciada.");

// Member names are compared without case, as Visual Basic callers expect.
bool is(const QString& a, const char16_t* b) { return a.compare(QStringView(b), Qt::CaseInsensitive) == 0; }

QString s(const NextObject& o, const char* name) { return o.text(QString::fromLatin1(name)); }

// A database value for a DateText field: the date, or Null when it is none.
VBA::Variant dateValue(const VBA::Variant& v)
{
    // A text such as "31-02-2024" has the right form but names no day, so it becomes Null as well.
    const auto d = documentDate(v);
    return d ? VBA::Variant(VBA::Date::fromQDate(*d)) : VBA::Variant::Null();
}

// The way back from dateValue: a database date becomes the dd-MM-yyyy text that documentDate
// accepts, and Null becomes an empty text. A document that was read can therefore be validated and
// written again unchanged.
QString dateText(const VBA::Variant& v)
{
    if (v.isNull() || v.isEmpty()) return {};
    return VBA::CDate(v).toQDate().toString(QStringLiteral("dd-MM-yyyy"));
}

// Article lines: (position in Linhas, 0-based) of each line with an article, in order.
QList<int> articleLines(const QList<std::shared_ptr<DocumentosGcLin>>& lines)
{
    // For the lines text, A, text, B the result is 1, 3. A lot with ordinal 2 then belongs to
    // position 3, the line of B.
    QList<int> out;
    for (int i = 0; i < lines.size(); ++i)
        if (!s(*lines[i], "Artigo").isEmpty()) out << i;
    return out;
}
} // namespace

// Accepts a Date value or a text in the fixed form dd-MM-yyyy, whatever the regional settings;
// other types give no value. The pattern fixes the digit counts, so "1-3-2024" is refused, and
// isValid then rejects days that do not exist.
std::optional<QDate> documentDate(const VBA::Variant& value)
{
    if (value.varType() == VBA::vbDate) return VBA::CDate(value).toQDate();
    if (!value.isString()) return std::nullopt;
    static const QRegularExpression form(QStringLiteral("^(\\d{2})-(\\d{2})-(\\d{4})$"));
    const auto m = form.match(VBA::CStr(value).trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!d.isValid()) return std::nullopt;
    return d;
}

// The form used in messages, for example "X 1/25 de 2024" for type X, series 1, number 25. The
// four texts go into one arg call, so a % inside the type is not taken for a placeholder.
QString DocKey::text() const { return QStringLiteral("%1 %2/%3 de %4").arg(tipo, QString::number(serie), QString::number(numero), QString::number(ano)); }

DocumentosGcLin::DocumentosGcLin() : NextObject(QStringLiteral("DocumentosGcLin"), kLinFields)
{
    // A new line starts with factor 1, so a caller that never sets it does not store 0.
    setField(QStringLiteral("Factor"), 1);
}

LotesLinhaCampos::LotesLinhaCampos() : NextObject(QStringLiteral("LotesLinhaCampos"), kCamposFields) {}

LotesLinha::LotesLinha() : NextObject(QStringLiteral("LotesLinha"), kLoteFields) {}

VBA::Variant LotesLinha::member(const QString& name, CallType type, QList<VBA::Variant>& args, bool& found)
{
    // Campos can be read but not replaced: the lot keeps its own object and callers change the
    // fields inside it. Other names are reported as not found here.
    found = is(name, u"Campos") && type != CallType::Let && type != CallType::Set;
    if (found) {
        requireArgs(args, 0, 0, name);
        return wrap(m_campos);
    }
    return {};
}

DocumentoCab::DocumentoCab() : NextObject(QStringLiteral("DocumentoCab"), kCabFields) {}

DocumentoLinhas::DocumentoLinhas() : NextObject(QStringLiteral("DocumentoLinhas"), {}) {}

VBA::Variant DocumentoLinhas::member(const QString& name, CallType type, QList<VBA::Variant>& args, bool& found)
{
    found = true;
    // Count answers a plain read only. Item below also answers a method call and the empty name,
    // which is how a default member arrives.
    if (is(name, u"Count") && type == CallType::Get) {
        requireArgs(args, 0, 0, name);
        return int32_t(items.size());
    }
    if ((is(name, u"Item") || name.isEmpty()) && type != CallType::Let && type != CallType::Set) {
        requireArgs(args, 1, 1, name);
        const int i = VBA::CLng(args[0]);
        // Callers count lines from 1 and the list counts from 0, so 0 and Count + 1 are both
        // refused before the list is indexed.
        if (i < 1 || i > items.size()) raise(VBA::errSubscriptOutOfRange, QStringLiteral("Linha inexistente: %1").arg(i));
        return wrap(items[i - 1]);
    }
    found = false;
    return {};
}

DocumentoComercial::DocumentoComercial() : NextObject(QStringLiteral("DocumentoComercial"), kDocFields) {}

QStringList DocumentoComercial::extraMembers() const
{
    // These names must stay in step with the ones that member() answers; a method added there
    // belongs here too.
    return {QStringLiteral("Cab"), QStringLiteral("Linhas"), QStringLiteral("Ler"), QStringLiteral("Validar"),
            QStringLiteral("Inserir"), QStringLiteral("Alterar"), QStringLiteral("Remover"), QStringLiteral("AdicionaLinha"),
            QStringLiteral("AdicionaLote"), QStringLiteral("SugereValoresLin")};
}

VBA::Variant DocumentoComercial::member(const QString& name, CallType type, QList<VBA::Variant>& args, bool& found)
{
    found = true;
    // Cab, Linhas and the methods are answered for a read or a call, never for an assignment,
    // which leaves found false.
    const bool read = type == CallType::Get || type == CallType::Method;
    if (is(name, u"Cab") && read) {
        requireArgs(args, 0, 0, name);
        return wrap(m_cab);
    }
    if (is(name, u"Linhas") && read) {
        if (args.isEmpty()) return wrap(m_linhas);
        // Linhas(3) is passed on as Linhas.Item(3), so the range check and its error stay in
        // DocumentoLinhas. The arguments are copied first because invoke is given a list it may
        // change.
        QList<VBA::Variant> item = args;
        return m_linhas->invoke(QStringLiteral("Item"), CallType::Get, item);
    }
    if (read) {
        if (is(name, u"Ler")) {
            requireArgs(args, 4, 4, name);
            // The order is type, number, series, year, with the number before the series, unlike
            // DocKey. Null arguments become an empty text or 0.
            return int32_t(Ler(VBA::CStr(VBA::NullTo(args[0], QString())), VBA::CLng(VBA::NullTo(args[1], 0)),
                               VBA::CInt(VBA::NullTo(args[2], 0)), VBA::CInt(VBA::NullTo(args[3], 0))));
        }
        if (is(name, u"Validar")) { requireArgs(args, 0, 0, name); return int32_t(Validar()); }
        if (is(name, u"Inserir")) { requireArgs(args, 0, 0, name); return int32_t(Inserir()); }
        if (is(name, u"Alterar")) { requireArgs(args, 0, 0, name); return int32_t(Alterar()); }
        if (is(name, u"Remover")) { requireArgs(args, 0, 0, name); return int32_t(Remover()); }
        if (is(name, u"AdicionaLinha")) {
            requireArgs(args, 1, 1, name);
            auto line = unwrap<DocumentosGcLin>(args[0]);
            if (!line) raise(VBA::errTypeMismatch, QStringLiteral("AdicionaLinha: the argument is not a document line."));
            return int32_t(AdicionaLinha(line));
        }
        if (is(name, u"AdicionaLote")) {
            requireArgs(args, 1, 1, name);
            auto lot = unwrap<LotesLinha>(args[0]);
            if (!lot) raise(VBA::errTypeMismatch, QStringLiteral("AdicionaLote: the argument is not a lot line."));
            return int32_t(AdicionaLote(lot));
        }
        if (is(name, u"SugereValoresLin")) {
            requireArgs(args, 8, 8, name);
            auto line = unwrap<DocumentosGcLin>(args[0]);
            if (!line) raise(VBA::errTypeMismatch, QStringLiteral("SugereValoresLin: the argument is not a document line."));
            bool sw[7];
            // Arguments 1 to 7 are the switches sw[0] to sw[6], since argument 0 is the line. Null
            // counts as off.
            for (int i = 0; i < 7; ++i) sw[i] = VBA::CBool(VBA::NullTo(args[i + 1], false));
            return int32_t(SugereValoresLin(line, sw));
        }
    }
    found = false;
    return {};
}

int DocumentoComercial::AdicionaLinha(const std::shared_ptr<DocumentosGcLin>& line)
{
    // The document keeps the caller's own object, so changes made to the line after this call
    // still reach it. The line number is its 1-based position and replaces any number already set.
    // The return value is that number, not an error code.
    m_linhas->items.append(line);
    const int n = int(m_linhas->items.size());
    line->setField(QStringLiteral("NumeroDaLinha"), n);
    return n;
}

int DocumentoComercial::AdicionaLote(const std::shared_ptr<LotesLinha>& lot)
{
    // Nothing is checked here, so lots may be added before their lines; validate compares them
    // with the lines later. The return value is the count of lots.
    m_lotes.append(lot);
    return int(m_lotes.size());
}

std::optional<DocumentoComercial::TypeInfo> DocumentoComercial::typeInfo(const QString& tipo) const
{
    // Needs an open session, which the callers check first. An unknown type gives no value. MOVSTK
    // multiplies quantities into stock changes, and TIPOLOTE is trimmed so that padding does not
    // defeat the comparisons with "E", "S" and "R".
    auto rs = Session::current()->query(QStringLiteral("SELECT ENTIDADE, MOVSTK, TIPOLOTE FROM TPDOC WHERE CODIGO = ?"), {tipo});
    if (rs->EOF_()) return std::nullopt;
    return TypeInfo{VBA::CInt(rs->value(QStringLiteral("ENTIDADE"))), VBA::CInt(rs->value(QStringLiteral("MOVSTK"))),
                    VBA::CStr(rs->value(QStringLiteral("TIPOLOTE"))).trimmed()};
}

DocKey DocumentoComercial::headerKey() const
{
    DocKey k;
    k.tipo = s(*m_cab, "TipoDocumento");
    k.serie = VBA::CInt(m_cab->field(QStringLiteral("Serie")));
    k.numero = VBA::CLng(m_cab->field(QStringLiteral("NossoNoDocumento")));
    k.ano = VBA::CInt(m_cab->field(QStringLiteral("Ano")));
    // A year of 0 is taken from the document date: "15-03-2024" gives 2024. The header itself is
    // not changed here; Inserir and Alterar write the year back once they are done. If the date
    // cannot be read the year stays 0.
    if (k.ano == 0) {
        if (const auto d = documentDate(m_cab->field(QStringLiteral("Data")))) k.ano = d->year();
    }
    return k;
}

bool DocumentoComercial::stored() const
{
    // Uses the resolved key, so a header with no year still finds its document through the date.
    // The session must already be open.
    const DocKey k = headerKey();
    return Session::current()->exists(
        QStringLiteral("SELECT 1 FROM DOCGCCAB WHERE TPDOC = ? AND SERIE = ? AND NNUMDOC = ? AND ANO = ?"),
        {k.tipo, int16_t(k.serie), int32_t(k.numero), int16_t(k.ano)});
}

long DocumentoComercial::Validar()
{
    // Only reads the database. The previous error is cleared first, so what remains afterwards
    // belongs to this call.
    clearError();
    return validate(false);
}

long DocumentoComercial::validate(bool)
{
    Session* ss = Session::current();
    // The checks run from the general to the particular and stop at the first failure, so one
    // error is reported per call. The session comes first because typeInfo and the queries below
    // use it unchecked.
    if (!ss) return refuse(erpSemSessao, kNoSession);
    const QString tipo = s(*m_cab, "TipoDocumento");
    const auto type = typeInfo(tipo);
    if (!type) return refuse(erpTipoDocDesconhecido, QStringLiteral("Tipo de documento desconhecido: %1").arg(tipo));
    const int serie = VBA::CInt(m_cab->field(QStringLiteral("Serie")));
    // The series must exist for this document type: series 1 of one type says nothing about series
    // 1 of another. Inserir later locks this same row to number the document.
    if (!ss->exists(QStringLiteral("SELECT 1 FROM SERIES WHERE TPDOC = ? AND SERIE = ?"), {tipo, int16_t(serie)}))
        return refuse(erpSerieDesconhecida, QStringLiteral("Série desconhecida: %1 do tipo %2").arg(serie).arg(tipo));
    const VBA::Variant data = m_cab->field(QStringLiteral("Data"));
    if (!documentDate(data))
        return refuse(erpDataInvalida, QStringLiteral("Data inválida: %1").arg(data.varType() == VBA::vbDate ? QString() : VBA::CStr(data)));

    const QString kLongo = QStringLiteral("Texto demasiado longo: %1");
    // Lengths are compared with the table's columns before anything is written, so the caller gets
    // the name of the field instead of a database error halfway through the rows. Lines and lots
    // get the same check below.
    if (const QString over = ss->overlongText(*m_cab, QStringLiteral("DOCGCCAB")); !over.isEmpty())
        return refuse(erpTextoLongo, kLongo.arg(over));
    for (int i = 0; i < m_linhas->items.size(); ++i)
        if (const QString over = ss->overlongText(*m_linhas->items[i], QStringLiteral("DOCGCLIN")); !over.isEmpty())
            return refuse(erpTextoLongo, kLongo.arg(over) + QStringLiteral(" (linha %1)").arg(i + 1));
    // The lot code may itself be the text that is too long, so the message shows only its first 40
    // characters.
    for (const auto& lot : m_lotes)
        if (const QString over = ss->overlongText(*lot->campos(), QStringLiteral("LOTEMOVS")); !over.isEmpty())
            return refuse(erpTextoLongo, kLongo.arg(over) + QStringLiteral(" (lote %1)").arg(s(*lot->campos(), "CodigoLote").left(40)));

    const QString terceiro = s(*m_cab, "Terceiro");
    // ENTIDADE selects where the third party is looked up: 1 customers, 2 suppliers, any other
    // value sectors. A table name cannot be bound as a parameter, so it is one of these three
    // literals, while the code is bound.
    const char* table = type->entidade == 1 ? "CLIENTES" : type->entidade == 2 ? "FORNECEDORES" : "SECTORES";
    const QString what = type->entidade == 1 ? QStringLiteral("Cliente") : type->entidade == 2 ? QStringLiteral("Fornecedor") : QStringLiteral("Sector");
    if (!ss->exists(QStringLiteral("SELECT 1 FROM %1 WHERE CODIGO = ?").arg(QLatin1String(table)), {terceiro}))
        return refuse(erpTerceiroDesconhecido, QStringLiteral("%1 desconhecido: %2").arg(what, terceiro));

    const auto& lines = m_linhas->items;
    for (int i = 0; i < lines.size(); ++i) {
        const QString artigo = s(*lines[i], "Artigo");
        if (artigo.isEmpty()) continue;   // a text line
        if (!ss->exists(QStringLiteral("SELECT 1 FROM ARTIGOS WHERE CODIGO = ?"), {artigo}))
            return refuse(erpArtigoDesconhecido, QStringLiteral("Artigo desconhecido: %1 (linha %2)").arg(artigo, QString::number(i + 1)));
        const QString armazem = s(*lines[i], "Armazem");
        // A type that moves stock needs a known warehouse on every article line. Other types may
        // leave it empty, but one that is given must still exist.
        if ((type->movstk != 0 || !armazem.isEmpty())
            && !ss->exists(QStringLiteral("SELECT 1 FROM ARMAZENS WHERE CODIGO = ?"), {armazem}))
            return refuse(erpArmazemDesconhecido, QStringLiteral("Armazém desconhecido: %1 (linha %2)").arg(armazem, QString::number(i + 1)));
    }

    const QList<int> articles = articleLines(lines);
    for (const auto& lot : m_lotes) {
        const auto& c = *lot->campos();
        const QString codigo = s(c, "CodigoLote"), artigo = s(c, "Artigo"), armazem = s(c, "Armazem");
        const int n = VBA::CInt(lot->field(QStringLiteral("NumeroLinhaDocComercial")));
        // The ordinal counts article lines from 1: with two article lines among five, only 1 and 2
        // are accepted. writeRows indexes the list with n - 1 and does not check again, so this
        // test must come before it.
        if (n < 1 || n > articles.size())
            return refuse(erpLoteSemLinha, QStringLiteral("O lote %1 não corresponde a nenhuma linha de artigo (%2).").arg(codigo, QString::number(n)));
        if (!ss->exists(QStringLiteral("SELECT 1 FROM ARTIGOS WHERE CODIGO = ?"), {artigo}))
            return refuse(erpArtigoDesconhecido, QStringLiteral("Artigo desconhecido: %1 (lote %2)").arg(artigo, codigo));
        if (!ss->exists(QStringLiteral("SELECT 1 FROM ARMAZENS WHERE CODIGO = ?"), {armazem}))
            return refuse(erpArmazemDesconhecido, QStringLiteral("Armazém desconhecido: %1 (lote %2)").arg(armazem, codigo));
        // Types "S" and "R" work on a lot that is already there, so article, code and warehouse
        // must be found together in ARTLOT. For "E" a new lot is accepted, because writeRows
        // creates it. A blank code is refused for every type.
        const bool mustExist = type->tipolote == u"S" || type->tipolote == u"R";
        if (codigo.trimmed().isEmpty()
            || (mustExist && !ss->exists(QStringLiteral("SELECT 1 FROM ARTLOT WHERE ARTIGO = ? AND CODLOTE = ? AND ARMAZEM = ?"),
                                         {artigo, codigo, armazem})))
            return refuse(erpLoteDesconhecido,
                          QStringLiteral("Lote desconhecido: %1 do artigo %2 no armazém %3").arg(codigo, artigo, armazem));
    }
    return done();
}

long DocumentoComercial::nextNumber(DocKey& key)
{
    Session* ss = Session::current();
    const VBA::VariantArray k{key.tipo, int16_t(key.serie), int16_t(key.ano)};
    // Reads the last number used and locks the counter row until the transaction ends, so this
    // must run inside one. The row must exist as well, which Inserir sees to just before the call.
    int num = VBA::CLng(ss->scalar(QStringLiteral("SELECT NUM FROM NUMDOC WHERE DOC = ? AND SERIE = ? AND ANO = ? FOR UPDATE"), k));
    const QString used = QStringLiteral("SELECT 1 FROM DOCGCCAB WHERE TPDOC = ? AND SERIE = ? AND NNUMDOC = ? AND ANO = ?");
    if (key.numero == 0) {
        // Steps over numbers that documents already hold: with the counter at 7 and document 8
        // stored, the new one gets 9. The result goes back to the caller through key.
        do {
            ++num;
        } while (ss->exists(used, {key.tipo, int16_t(key.serie), int32_t(num), int16_t(key.ano)}));
        key.numero = num;
    } else {
        // A number chosen by the caller is never replaced, only refused when taken. The counter is
        // not updated in that case.
        if (ss->exists(used, {key.tipo, int16_t(key.serie), int32_t(key.numero), int16_t(key.ano)}))
            return refuse(erpNumeroEmUso, QStringLiteral("Já existe o documento %1.").arg(key.text()));
        // The counter only moves forward. With the counter at 20, a chosen 12 leaves it at 20 and
        // a chosen 25 raises it to 25, so automatic numbering continues after the highest one.
        num = std::max(num, key.numero);
    }
    ss->exec(QStringLiteral("UPDATE NUMDOC SET NUM = ? WHERE DOC = ? AND SERIE = ? AND ANO = ?"),
             {int32_t(num), key.tipo, int16_t(key.serie), int16_t(key.ano)});
    return 0;
}

void DocumentoComercial::writeRows(const DocKey& key, const TypeInfo& type)
{
    Session* ss = Session::current();
    // Header: every field with a column, the key as resolved.
    QStringList cols, marks;
    VBA::VariantArray values;
    // Names, marks and values are filled in the same loop and must stay in step, since the
    // statement pairs them by position.
    const auto defs = m_cab->fieldDefs();
    for (int i = 0; i < int(defs.size()); ++i) {
        cols << QString::fromLatin1(defs[size_t(i)].column);
        marks << QStringLiteral("?");
        const QString name = QString::fromLatin1(defs[size_t(i)].name);
        // The key comes from the parameter because the header may still hold 0 for the year or
        // number; Inserir writes them back only after the transaction. Data is converted from text
        // to a database date.
        if (name == u"Ano") values << int16_t(key.ano);
        else if (name == u"NossoNoDocumento") values << int32_t(key.numero);
        else if (name == u"Data") values << dateValue(m_cab->fieldAt(i));
        else values << m_cab->fieldAt(i);
    }
    cols << QStringLiteral("ORIGEM");
    marks << QStringLiteral("?");
    values << field(QStringLiteral("Origem"));
    ss->exec(QStringLiteral("INSERT INTO DOCGCCAB (%1) VALUES (%2)").arg(cols.join(u", "), marks.join(u", ")), values);

    // Lines, with their movement and stock values.
    const auto& lines = m_linhas->items;
    const std::span<const FieldDef> ldefs(kLinFields);
    // These six columns must keep the order of the first six values in lv below; the field columns
    // follow in table order.
    QStringList lcols{QStringLiteral("ANO"), QStringLiteral("TPDOCUM"), QStringLiteral("SERIE"), QStringLiteral("NNUMDOC"),
                      QStringLiteral("VALMOV"), QStringLiteral("VALSTK")};
    for (const auto& d : ldefs) lcols << QString::fromLatin1(d.column);
    QStringList lmarks;
    for (qsizetype i = 0; i < lcols.size(); ++i) lmarks << QStringLiteral("?");
    const QString insertLine = QStringLiteral("INSERT INTO DOCGCLIN (%1) VALUES (%2)").arg(lcols.join(u", "), lmarks.join(u", "));
    for (const auto& line : lines) {
        const QString artigo = s(*line, "Artigo");
        const VBA::Currency qty = VBA::CCur(line->field(QStringLiteral("Quantidade")));
        // The movement value is quantity times unit price, 3 * 2.50 = 7.50, and is stored for text
        // lines too. The discount fields play no part in it.
        VBA::Currency valmov = VBA::CCur(VBA::Mul(qty, line->field(QStringLiteral("PrecoUnitario"))));
        // Stays 0 unless the type moves stock and the article keeps it (CTRSTO not 0). Otherwise
        // it is quantity times ULTPMP as it stands at this moment; later changes to the article do
        // not reach the stored line.
        VBA::Currency valstk;
        bool keepsStock = false;
        if (!artigo.isEmpty()) {
            auto art = ss->query(QStringLiteral("SELECT ULTPMP, CTRSTO FROM ARTIGOS WHERE CODIGO = ?"), {artigo});
            if (!art->EOF_()) {
                keepsStock = VBA::CInt(art->value(QStringLiteral("CTRSTO"))) != 0;
                if (type.movstk != 0 && keepsStock) valstk = VBA::CCur(VBA::Mul(qty, art->value(QStringLiteral("ULTPMP"))));
            }
        }
        VBA::VariantArray lv{int16_t(key.ano), key.tipo, int16_t(key.serie), int32_t(key.numero), valmov, valstk};
        for (int i = 0; i < int(ldefs.size()); ++i) lv << line->fieldAt(i);
        ss->exec(insertLine, lv);
        if (type.movstk != 0 && keepsStock) {
            // MOVSTK gives the direction: a quantity of 3 with -1 changes the stock by -3.
            const VBA::Currency delta = VBA::CCur(VBA::Mul(qty, int32_t(type.movstk)));
            // The first movement of an article in a warehouse creates the row with the change as
            // its stock; later ones add to it. This relies on a unique key over article and
            // warehouse.
            ss->exec(QStringLiteral("INSERT INTO ARTARM (ARTIGO, ARMAZEM, EXISTENC) VALUES (?, ?, ?) "
                                    "ON DUPLICATE KEY UPDATE EXISTENC = EXISTENC + VALUES(EXISTENC)"),
                     {artigo, s(*line, "Armazem"), delta});
        }
    }

    // Lots, each on the line of its article-line ordinal.
    const QList<int> articles = articleLines(lines);
    for (const auto& lot : m_lotes) {
        const auto& c = *lot->campos();
        const int n = VBA::CInt(lot->field(QStringLiteral("NumeroLinhaDocComercial")));
        // Turns the lot's ordinal into a line number. For the lines text, A, text, B, ordinal 2 is
        // position 3, whose NumeroDaLinha is 4 after AdicionaLinha.
        const int lineNo = VBA::CInt(lines[articles[n - 1]]->field(QStringLiteral("NumeroDaLinha")));
        const VBA::Variant qty = VBA::CCur(lot->field(QStringLiteral("QuantidadeMovimentada")));
        const QString codigo = s(c, "CodigoLote"), artigo = s(c, "Artigo"), armazem = s(c, "Armazem");
        ss->exec(QStringLiteral("INSERT INTO LOTEMOVS (ANO, TPDOCUM, SERIE, NNUMDOC, NUMLINHA, CODLOT, ARTIGO, VOSSLOTE, ARMAZEM, QUANT, VALIDADE) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {int16_t(key.ano), key.tipo, int16_t(key.serie), int32_t(key.numero), int16_t(lineNo), codigo, artigo,
                  s(c, "VossoLote"), armazem, qty, dateValue(c.field(QStringLiteral("DataValidade")))});
        // An entry creates the lot or, if it is there, adds to QTDENT alone, so the dates of the
        // first entry stay. A missing entry date is taken from the document.
        if (type.tipolote == u"E") {
            VBA::Variant entered = dateValue(c.field(QStringLiteral("DataEntrada")));
            if (entered.isNull()) entered = dateValue(m_cab->field(QStringLiteral("Data")));
            ss->exec(QStringLiteral("INSERT INTO ARTLOT (ARTIGO, CODLOTE, ARMAZEM, DTAENTRA, DTVALID, QTDENT) VALUES (?, ?, ?, ?, ?, ?) "
                                    "ON DUPLICATE KEY UPDATE QTDENT = QTDENT + VALUES(QTDENT)"),
                     {artigo, codigo, armazem, entered, dateValue(c.field(QStringLiteral("DataValidade"))), qty});
        } else if (type.tipolote == u"S") {
            // An exit raises QTDSID and leaves QTDENT as it is, so both totals remain readable.
            // validate has already found the row this updates. Type "R" gets its LOTEMOVS row but
            // changes neither total.
            ss->exec(QStringLiteral("UPDATE ARTLOT SET QTDSID = QTDSID + ? WHERE ARTIGO = ? AND CODLOTE = ? AND ARMAZEM = ?"),
                     {qty, artigo, codigo, armazem});
        }
    }
}

void DocumentoComercial::deleteRows(const DocKey& key)
{
    Session* ss = Session::current();
    const VBA::VariantArray k{key.tipo, int16_t(key.serie), int32_t(key.numero), int16_t(key.ano)};
    // The stored rows are the only record of what the document moved, so stock and lot totals are
    // reversed from them before they are deleted. If the type is not found the reversals are
    // skipped and the rows still go.
    const auto type = typeInfo(key.tipo);
    if (type && type->movstk != 0) {
        // Joins the article so that only lines of articles keeping stock are reversed, the same
        // condition writeRows uses to move it. Text lines match no article and drop out.
        auto rs = ss->query(QStringLiteral("SELECT L.ARTIGO, L.ARMAZEM, L.QUANT FROM DOCGCLIN L JOIN ARTIGOS A ON A.CODIGO = L.ARTIGO "
                                           "WHERE L.TPDOCUM = ? AND L.SERIE = ? AND L.NNUMDOC = ? AND L.ANO = ? AND A.CTRSTO <> 0"),
                            k);
        for (; !rs->EOF_(); rs->MoveNext())
            ss->exec(QStringLiteral("UPDATE ARTARM SET EXISTENC = EXISTENC - ? WHERE ARTIGO = ? AND ARMAZEM = ?"),
                     {VBA::CCur(VBA::Mul(rs->value(QStringLiteral("QUANT")), int32_t(type->movstk))), rs->value(QStringLiteral("ARTIGO")),
                      rs->value(QStringLiteral("ARMAZEM"))});
    }
    if (type && (type->tipolote == u"E" || type->tipolote == u"S")) {
        // Must mirror writeRows: "E" added to QTDENT and "S" to QTDSID, and the same total is
        // lowered here. The ARTLOT row itself stays, even when its totals reach 0.
        const QString column = type->tipolote == u"E" ? QStringLiteral("QTDENT") : QStringLiteral("QTDSID");
        auto rs = ss->query(QStringLiteral("SELECT ARTIGO, CODLOT, ARMAZEM, QUANT FROM LOTEMOVS WHERE TPDOCUM = ? AND SERIE = ? AND NNUMDOC = ? AND ANO = ?"), k);
        for (; !rs->EOF_(); rs->MoveNext())
            ss->exec(QStringLiteral("UPDATE ARTLOT SET %1 = %1 - ? WHERE ARTIGO = ? AND CODLOTE = ? AND ARMAZEM = ?").arg(column),
                     {rs->value(QStringLiteral("QUANT")), rs->value(QStringLiteral("ARTIGO")), rs->value(QStringLiteral("CODLOT")),
                      rs->value(QStringLiteral("ARMAZEM"))});
    }
    ss->exec(QStringLiteral("DELETE FROM LOTEMOVS WHERE TPDOCUM = ? AND SERIE = ? AND NNUMDOC = ? AND ANO = ?"), k);
    ss->exec(QStringLiteral("DELETE FROM DOCGCLIN WHERE TPDOCUM = ? AND SERIE = ? AND NNUMDOC = ? AND ANO = ?"), k);
    ss->exec(QStringLiteral("DELETE FROM DOCGCCAB WHERE TPDOC = ? AND SERIE = ? AND NNUMDOC = ? AND ANO = ?"), k);
}

long DocumentoComercial::Inserir()
{
    clearError();
    // Nothing is written until the whole document has passed, and the lines below depend on it:
    // the session is open, the type exists and each lot has a line.
    if (const long rc = validate(true)) return rc;
    Session* ss = Session::current();
    // An empty currency becomes the company's national one. It is set on the header itself, so the
    // caller sees it afterwards.
    if (s(*m_cab, "Moeda").isEmpty())
        m_cab->setField(QStringLiteral("Moeda"), ss->scalar(QStringLiteral("SELECT MOEDANAC FROM PARAMETROS WHERE EMPRESA = ?"), {ss->company()}));
    DocKey key = headerKey();
    const TypeInfo type = *typeInfo(key.tipo);
    // The lambda's result only tells the transaction whether to go on, so the error code leaves
    // through this variable.
    long rc = 0;
    ss->transaction([&] {
        // The series' row is locked first: sessions numbering one series wait for each other
        // here, so the counter row made in the same transaction never meets another's insert.
        ss->scalar(QStringLiteral("SELECT 1 FROM SERIES WHERE TPDOC = ? AND SERIE = ? FOR UPDATE"), {key.tipo, int16_t(key.serie)});
        // The first document of a series in a year creates its counter at 0 and so gets number 1.
        // IGNORE leaves an existing counter as it is.
        ss->exec(QStringLiteral("INSERT IGNORE INTO NUMDOC (DOC, SERIE, ANO, NUM) VALUES (?, ?, ?, 0)"),
                 {key.tipo, int16_t(key.serie), int16_t(key.ano)});
        rc = nextNumber(key);
        // The number was refused, so no row of the document is written, and the header keeps the
        // values it had.
        if (rc) return false;
        writeRows(key, type);
        return true;
    });
    if (rc) return rc;
    // Puts the resolved year and number on the header, so that Alterar or Remover called next on
    // this object finds the document just stored.
    m_cab->setField(QStringLiteral("Ano"), int16_t(key.ano));
    m_cab->setField(QStringLiteral("NossoNoDocumento"), int32_t(key.numero));
    return done();
}

long DocumentoComercial::Alterar()
{
    clearError();
    if (const long rc = validate(true)) return rc;
    Session* ss = Session::current();
    DocKey key = headerKey();
    // The key must name a stored document; unlike Inserir, no number is assigned here and NUMDOC
    // is not touched.
    if (!stored()) return refuse(erpDocumentoInexistente, QStringLiteral("Documento inexistente: %1").arg(key.text()));
    if (s(*m_cab, "Moeda").isEmpty())
        m_cab->setField(QStringLiteral("Moeda"), ss->scalar(QStringLiteral("SELECT MOEDANAC FROM PARAMETROS WHERE EMPRESA = ?"), {ss->company()}));
    const TypeInfo type = *typeInfo(key.tipo);
    ss->transaction([&] {
        // The document is replaced as a whole. Deleting first frees the key and reverses the old
        // movements, then the new ones are applied: a line going from 5 to 3 with MOVSTK -1 gives
        // +5 and -3, a net +2. Both steps share one transaction, since stock would be wrong
        // between them.
        deleteRows(key);
        writeRows(key, type);
        return true;
    });
    m_cab->setField(QStringLiteral("Ano"), int16_t(key.ano));
    return done();
}

long DocumentoComercial::Remover()
{
    clearError();
    Session* ss = Session::current();
    if (!ss) return refuse(erpSemSessao, kNoSession);
    const DocKey key = headerKey();
    // The document is not validated, so one whose customer or article has since disappeared can
    // still be removed. Only its key has to match a stored row.
    if (!stored()) return refuse(erpDocumentoInexistente, QStringLiteral("Documento inexistente: %1").arg(key.text()));
    ss->transaction([&] {
        deleteRows(key);
        // The accounting row goes with the document; deleteRows leaves it alone because Alterar
        // uses that too. NUMDOC is not lowered, so after removing number 9, the last used,
        // automatic numbering continues with 10.
        ss->exec(QStringLiteral("DELETE FROM DOCCTB WHERE TPDOC = ? AND SERIE = ? AND NNUMDOC = ? AND ANO = ?"),
                 {key.tipo, int16_t(key.serie), int32_t(key.numero), int16_t(key.ano)});
        return true;
    });
    return done();
}

long DocumentoComercial::Ler(const QString& tipo, int numero, int serie, int ano)
{
    clearError();
    Session* ss = Session::current();
    if (!ss) return refuse(erpSemSessao, kNoSession);
    // DocKey takes the series before the number, the reverse of this method's parameters. The year
    // is used as given, without the fallback to the date that headerKey has.
    const DocKey key{tipo, serie, numero, ano};
    const VBA::VariantArray k{tipo, int16_t(serie), int32_t(numero), int16_t(ano)};
    auto head = ss->query(QStringLiteral("SELECT * FROM DOCGCCAB WHERE TPDOC = ? AND SERIE = ? AND NNUMDOC = ? AND ANO = ?"), k);
    if (head->EOF_()) return refuse(erpDocumentoInexistente, QStringLiteral("Documento inexistente: %1").arg(key.text()));

    // Header, lines and lots are built apart and put in place at the end, so a document that is
    // not found leaves the current content untouched.
    auto cab = std::make_shared<DocumentoCab>();
    const auto defs = cab->fieldDefs();
    for (int i = 0; i < int(defs.size()); ++i) {
        const VBA::Variant v = head->value(QString::fromLatin1(defs[size_t(i)].column));
        // Data returns to the text form a caller would have set. The other date fields are text in
        // the table and pass through unchanged.
        cab->setFieldAt(i, QLatin1String(defs[size_t(i)].name) == QLatin1String("Data") ? VBA::Variant(dateText(v)) : v);
    }
    setField(QStringLiteral("Origem"), head->value(QStringLiteral("ORIGEM")));

    auto linhas = std::make_shared<DocumentoLinhas>();
    // ID settles the order of lines sharing a number. The order matters for the lots too, whose
    // ordinals are counted from it.
    auto rs = ss->query(QStringLiteral("SELECT * FROM DOCGCLIN WHERE TPDOCUM = ? AND SERIE = ? AND NNUMDOC = ? AND ANO = ? ORDER BY NUMLINHA, ID"), k);
    QList<int> articleNumbers;   // NUMLINHA of each article line, in order
    for (; !rs->EOF_(); rs->MoveNext()) {
        auto line = std::make_shared<DocumentosGcLin>();
        const auto ld = line->fieldDefs();
        for (int i = 0; i < int(ld.size()); ++i) line->setFieldAt(i, rs->value(QString::fromLatin1(ld[size_t(i)].column)));
        if (!s(*line, "Artigo").isEmpty()) articleNumbers << VBA::CInt(line->field(QStringLiteral("NumeroDaLinha")));
        linhas->items << line;
    }

    QList<std::shared_ptr<LotesLinha>> lotes;
    // The entry date is kept in ARTLOT, not with the movement. The outer join keeps a movement
    // whose lot has no row there, and its entry date is then empty.
    auto lr = ss->query(QStringLiteral("SELECT M.*, A.DTAENTRA FROM LOTEMOVS M LEFT JOIN ARTLOT A ON A.ARTIGO = M.ARTIGO AND A.CODLOTE = M.CODLOT "
                                       "AND A.ARMAZEM = M.ARMAZEM WHERE M.TPDOCUM = ? AND M.SERIE = ? AND M.NNUMDOC = ? AND M.ANO = ? ORDER BY M.ID"),
                        k);
    for (; !lr->EOF_(); lr->MoveNext()) {
        auto lot = std::make_shared<LotesLinha>();
        auto& c = *lot->campos();
        c.setField(QStringLiteral("CodigoLote"), lr->value(QStringLiteral("CODLOT")));
        c.setField(QStringLiteral("Artigo"), lr->value(QStringLiteral("ARTIGO")));
        c.setField(QStringLiteral("VossoLote"), lr->value(QStringLiteral("VOSSLOTE")));
        c.setField(QStringLiteral("Armazem"), lr->value(QStringLiteral("ARMAZEM")));
        c.setField(QStringLiteral("DataEntrada"), dateText(lr->value(QStringLiteral("DTAENTRA"))));
        c.setField(QStringLiteral("DataValidade"), dateText(lr->value(QStringLiteral("VALIDADE"))));
        lot->setField(QStringLiteral("QuantidadeMovimentada"), lr->value(QStringLiteral("QUANT")));
        lot->setField(QStringLiteral("NumeroLinhaDocComercial"),
                      int16_t(articleNumbers.indexOf(VBA::CInt(lr->value(QStringLiteral("NUMLINHA")))) + 1));
        lotes << lot;
    }
    // New objects replace the old ones, so a Cab or Linhas that a caller obtained before Ler no
    // longer belongs to this document.
    m_cab = cab;
    m_linhas = linhas;
    m_lotes = lotes;
    return done();
}

long DocumentoComercial::SugereValoresLin(const std::shared_ptr<DocumentosGcLin>& line, const bool sw[7])
{
    clearError();
    Session* ss = Session::current();
    if (!ss) return refuse(erpSemSessao, kNoSession);
    const QString artigo = s(*line, "Artigo");
    // A text line has nothing to suggest, and this counts as success with the line unchanged.
    if (artigo.isEmpty()) return done();   // a text line
    // The outer join keeps an article whose VAT code has no entry in TAXASIVA, so the other
    // suggestions still work for it.
    auto art = ss->query(QStringLiteral("SELECT A.NOME, A.UNVND, A.UNBASE, A.PVPSIV, A.ULTPMP, A.IVA, T.TAXA, A.GRUPO, A.FAMILI, A.SUBFAM "
                                        "FROM ARTIGOS A LEFT JOIN TAXASIVA T ON T.CODIGO = A.IVA WHERE A.CODIGO = ?"),
                         {artigo});
    if (art->EOF_()) return refuse(erpArtigoDesconhecido, QStringLiteral("Artigo desconhecido: %1").arg(artigo));
    const auto type = typeInfo(s(*m_cab, "TipoDocumento"));
    // Customer documents count as sales. An unknown type does not, so it gets the ULTPMP price and
    // no discount instead of an error.
    const bool sale = type && type->entidade == 1;
    if (sw[0]) line->setField(QStringLiteral("Descricao"), art->value(QStringLiteral("NOME")));
    if (sw[1]) {
        const QString un = VBA::CStr(art->value(QStringLiteral("UNVND")));
        // The sales unit is preferred and the base unit fills in when there is none.
        line->setField(QStringLiteral("Unidade"), un.isEmpty() ? art->value(QStringLiteral("UNBASE")) : VBA::Variant(un));
    }
    if (sw[2]) {
        const VBA::Variant price = art->value(sale ? QStringLiteral("PVPSIV") : QStringLiteral("ULTPMP"));
        // Both prices start equal, the one in force and the one recorded as entered.
        line->setField(QStringLiteral("PrecoUnitario"), price);
        line->setField(QStringLiteral("PrecoUnitarioIntroduzido"), price);
    }
    // Type, customer, date and quantity must be set before this call, because the rules are
    // matched against them. A quantity still at 0 misses rules with a minimum above it.
    if (sw[3] && sale) {
        DiscountQuery q;
        q.artigo = artigo;
        q.grupo = VBA::CStr(art->value(QStringLiteral("GRUPO")));
        q.familia = VBA::CStr(art->value(QStringLiteral("FAMILI")));
        q.subFamilia = VBA::CStr(art->value(QStringLiteral("SUBFAM")));
        q.cliente = s(*m_cab, "Terceiro");
        q.grupoClientes = VBA::CStr(ss->scalar(QStringLiteral("SELECT GRUPO FROM CLIENTES WHERE CODIGO = ?"), {q.cliente}));
        // Without a readable document date, the rules in force today are used.
        q.data = documentDate(m_cab->field(QStringLiteral("Data"))).value_or(QDate::currentDate());
        q.quantidade = VBA::CDbl(line->field(QStringLiteral("Quantidade")));
        const QString composite = findDiscount(q);
        // The line gets the text and its rate: "10+5" and 14.5, rounded to the four decimals of a
        // Currency. When no rule matches, an earlier discount on the line is replaced by an empty
        // text and 0.
        line->setField(QStringLiteral("Desconto"), composite);
        line->setField(QStringLiteral("TaxaDesconto"), VBA::RoundHalfEven(discountRate(composite), 4));
    }
    if (sw[4]) {
        line->setField(QStringLiteral("IvaLinhas"), art->value(QStringLiteral("IVA")));
        line->setField(QStringLiteral("TaxaIVA"), art->value(QStringLiteral("TAXA")));
    }
    // Resets the factor even if the caller had set another.
    if (sw[5]) line->setField(QStringLiteral("Factor"), 1);
    // A warehouse already chosen is kept. Otherwise the first one by code with a stock row for the
    // article is taken, whatever quantity it holds.
    if (sw[6] && s(*line, "Armazem").isEmpty())
        line->setField(QStringLiteral("Armazem"),
                       ss->scalar(QStringLiteral("SELECT ARMAZEM FROM ARTARM WHERE ARTIGO = ? ORDER BY ARMAZEM LIMIT 1"), {artigo}));
    return done();
}

} // namespace SageApiNextPlus
