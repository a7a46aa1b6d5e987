// The accounting document of a commercial document (table DOCCTB).
#include "Contabilidade.h"
#include "ErpErrors.h"
#include "VbError.h"
#include "ErpSession.h"

namespace SageApiNextPlus {

DocumentoContabilistico::DocumentoContabilistico() : NextObject(QStringLiteral("DocumentoContabilistico"), {}) {}

QStringList DocumentoContabilistico::extraMembers() const
{
    return {QStringLiteral("DocumentoComercial"), QStringLiteral("Validar"), QStringLiteral("Inserir")};
}

// Returns the first refusal met and writes nothing to the database. The order matters: the session
// and the document must be known before the queries and the key that use them.
long DocumentoContabilistico::Validar()
{
    clearError();
    Session* ss = Session::current();
    if (!ss) return refuse(erpSemSessao, QStringLiteral("Sessão do ERP não iniciada."));
    if (!m_doc) return refuse(erpSemDocumentoComercial, QStringLiteral("Documento comercial não indicado."));
    const DocKey key = m_doc->headerKey();
    if (!m_doc->stored())
        return refuse(erpDocumentoNaoInserido, QStringLiteral("O documento comercial %1 ainda não foi inserido.").arg(key.text()));
    // The document type decides where the third party is looked up: 1 means CLIENTES, 2 means
    // FORNECEDORES, and with another value the accounting check is skipped.
    const int entidade = VBA::CInt(ss->scalar(QStringLiteral("SELECT ENTIDADE FROM TPDOC WHERE CODIGO = ?"), {key.tipo}));
    const QString terceiro = m_doc->cab()->text(QStringLiteral("Terceiro"));
    if (entidade == 1 || entidade == 2) {
        const QString table = entidade == 1 ? QStringLiteral("CLIENTES") : QStringLiteral("FORNECEDORES");
        // Null in SEMCTB counts as 0 and passes; a value other than 0, such as 1 or -1, refuses
        // the document.
        if (VBA::CInt(VBA::NullTo(ss->scalar(QStringLiteral("SELECT SEMCTB FROM %1 WHERE CODIGO = ?").arg(table), {terceiro}), 0)) != 0)
            return refuse(erpTerceiroSemContabilidade, QStringLiteral("O terceiro %1 não tem ligação à contabilidade.").arg(terceiro));
    }
    return done();
}

long DocumentoContabilistico::Inserir()
{
    // Must come first: it establishes that there is a session and a document, which the lines
    // below use without checking.
    if (const long rc = Validar()) return rc;
    Session* ss = Session::current();
    const DocKey key = m_doc->headerKey();
    // The order follows the placeholders of both statements: type, series, number, year.
    const VBA::VariantArray k{key.tipo, int16_t(key.serie), int32_t(key.numero), int16_t(key.ano)};
    // COALESCE makes the total 0 for a document without lines, where SUM alone would give Null.
    const VBA::Variant total = ss->scalar(
        QStringLiteral("SELECT COALESCE(SUM(VALMOV), 0) FROM DOCGCLIN WHERE TPDOCUM = ? AND SERIE = ? AND NNUMDOC = ? AND ANO = ?"), k);
    // The header row is copied with the total in place of a column. Its placeholder comes before
    // those of the WHERE, so the total goes in front of k: lines of 10.50 and 4.25 give 14.75 and
    // then the four key values.
    ss->exec(QStringLiteral("INSERT INTO DOCCTB (TPDOC, SERIE, NNUMDOC, ANO, TERCEIRO, DATA, VALOR) "
                            "SELECT TPDOC, SERIE, NNUMDOC, ANO, TERCEIRO, DATA, ? FROM DOCGCCAB "
                            "WHERE TPDOC = ? AND SERIE = ? AND NNUMDOC = ? AND ANO = ?"),
             VBA::VariantArray{VBA::CCur(total)} + k);
    return done();
}

VBA::Variant DocumentoContabilistico::member(const QString& name, CallType type, QList<VBA::Variant>& args, bool& found)
{
    found = true;
    if (name.compare(u"DocumentoComercial", Qt::CaseInsensitive) == 0) {
        requireArgs(args, 1, 1, name);
        auto doc = unwrap<DocumentoComercial>(args[0]);
        // Raised before m_doc is assigned, so a wrong argument leaves the earlier document in
        // place.
        if (!doc) raise(VBA::errTypeMismatch, QStringLiteral("DocumentoComercial: the argument is not a commercial document."));
        m_doc = doc;
        return {};
    }
    // The two operations can be called or read, not assigned; an assignment ends with found =
    // false.
    if (type != CallType::Let && type != CallType::Set) {
        if (name.compare(u"Validar", Qt::CaseInsensitive) == 0) { requireArgs(args, 0, 0, name); return int32_t(Validar()); }
        if (name.compare(u"Inserir", Qt::CaseInsensitive) == 0) { requireArgs(args, 0, 0, name); return int32_t(Inserir()); }
    }
    found = false;
    return {};
}

} // namespace SageApiNextPlus
