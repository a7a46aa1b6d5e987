#pragma once
// The ERP's commercial documents over DOCGCCAB, DOCGCLIN and LOTEMOVS.
//
// DocumentoComercial: `Cab` (the header), `Linhas` (Count, Item(i) from 1, also Linhas(i)),
// `Origem`; AdicionaLinha [line] (numbers the line by its position and answers it),
// AdicionaLote [lot line] (answers the number of lots); SugereValoresLin [line, seven Booleans];
// Ler [type, number, series, year], Validar, Inserir, Alterar, Remover.
//
// Rules the stand-in keeps, as the ERP does:
// - The document type (TPDOC) decides what the third party is: a customer (ENTIDADE 1), a
//   supplier (2), or for internal stock documents (3) the sector code, which is the Terceiro.
// - A line without Artigo is a text line: no article check, no stock moved, SugereValoresLin
//   leaves it alone. Lines of quantity 0 are accepted.
// - Validar refuses an unknown type (201), series (202), third party (203), article (204),
//   warehouse (205; stock-moving types need one on every article line) and lot (206; only exits
//   and returns need the lot to exist), a lot that names no article line (210), and a Data
//   that is neither a date nor "dd-mm-yyyy" (207). Inserir and Alterar validate again.
// - Ano 0 is the year of Data; an empty Moeda is the national currency; an empty RegimeIva
//   stays empty.
// - NossoNoDocumento 0 takes the next number of NUMDOC for the type, series and year; a
//   requested number is taken when free and refused when used (208), by Inserir only.
// - Inserir writes the header, lines and lots in one transaction; on a document that was read
//   (or read and removed) it inserts the current header and lines as a new document. Alterar
//   replaces the document named by the header, Remover deletes it (209 when absent); both undo
//   the stock and lot movements of the old contents.
// - Stock: types with MOVSTK +1/-1 move EXISTENC of ARTARM for articles that keep stock
//   (CtrSto). Lots: an entry type (TIPOLOTE E) creates or adds to QTDENT of its ARTLOT row,
//   an exit (S) adds to QTDSID, a return (R) leaves ARTLOT to the client. A lot belongs to the
//   n-th article line of the document, n = NumeroLinhaDocComercial.
//
// SugereValoresLin switches, in order (only for a line with an article the ERP knows):
//   1 Descricao = the article's Nome
//   2 Unidade = its UnVnd (UnBase when empty)
//   3 PrecoUnitario and PrecoUnitarioIntroduzido = PvpSIV for customer documents, the last
//     average cost UltPmp for the others
//   4 TaxaDesconto and Desconto = the discount exception for the document's customer and date
//   5 IvaLinhas = the article's VAT code, TaxaIVA = its rate
//   6 Factor = 1
//   7 Armazem, when empty = the first warehouse that holds the article
#include "NextObject.h"
#include <optional>

namespace SageApiNextPlus {

class DocumentosGcLin : public NextObject {
    Q_OBJECT
public:
    DocumentosGcLin();
};

class LotesLinhaCampos : public NextObject {
    Q_OBJECT
public:
    LotesLinhaCampos();
};

class LotesLinha : public NextObject {
    Q_OBJECT
public:
    LotesLinha();
    std::shared_ptr<LotesLinhaCampos> campos() const { return m_campos; }

protected:
    VBA::Variant member(const QString& name, CallType type, QList<VBA::Variant>& args, bool& found) override;
    QStringList extraMembers() const override { return {QStringLiteral("Campos")}; }

private:
    std::shared_ptr<LotesLinhaCampos> m_campos = std::make_shared<LotesLinhaCampos>();
};

class DocumentoCab : public NextObject {
    Q_OBJECT
public:
    DocumentoCab();
};

class DocumentoLinhas : public NextObject {
    Q_OBJECT
public:
    DocumentoLinhas();
    QList<std::shared_ptr<DocumentosGcLin>> items;

protected:
    VBA::Variant member(const QString& name, CallType type, QList<VBA::Variant>& args, bool& found) override;
    QStringList extraMembers() const override { return {QStringLiteral("Count"), QStringLiteral("Item")}; }
};

struct DocKey {
    QString tipo;
    int serie = 0;
    int numero = 0;
    int ano = 0;
    QString text() const;   // "FA 1/15 de 2024"
};

class DocumentoComercial : public NextObject {
    Q_OBJECT
public:
    DocumentoComercial();

    std::shared_ptr<DocumentoCab> cab() const { return m_cab; }
    std::shared_ptr<DocumentoLinhas> linhas() const { return m_linhas; }
    const QList<std::shared_ptr<LotesLinha>>& lotes() const { return m_lotes; }

    long Ler(const QString& tipo, int numero, int serie, int ano);
    long Validar();
    long Inserir();
    long Alterar();
    long Remover();
    int AdicionaLinha(const std::shared_ptr<DocumentosGcLin>& line);
    int AdicionaLote(const std::shared_ptr<LotesLinha>& lot);
    long SugereValoresLin(const std::shared_ptr<DocumentosGcLin>& line, const bool switches[7]);

    // The key the header names now (Ano 0 taken from Data).
    DocKey headerKey() const;
    // Whether the document stands in the database under the header's key.
    bool stored() const;

protected:
    VBA::Variant member(const QString& name, CallType type, QList<VBA::Variant>& args, bool& found) override;
    QStringList extraMembers() const override;

private:
    struct TypeInfo {
        int entidade = 0, movstk = 0;
        QString tipolote;
    };
    std::optional<TypeInfo> typeInfo(const QString& tipo) const;
    long validate(bool forWrite);
    void writeRows(const DocKey& key, const TypeInfo& type);
    void deleteRows(const DocKey& key);
    long nextNumber(DocKey& key);

    std::shared_ptr<DocumentoCab> m_cab = std::make_shared<DocumentoCab>();
    std::shared_ptr<DocumentoLinhas> m_linhas = std::make_shared<DocumentoLinhas>();
    QList<std::shared_ptr<LotesLinha>> m_lotes;
};

// "dd-mm-yyyy" or a date value; nullopt for anything else.
std::optional<QDate> documentDate(const VBA::Variant& value);

} // namespace SageApiNextPlus
