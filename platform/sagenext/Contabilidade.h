#pragma once
// The accounting document of a commercial document, and the classes the stand-in only creates.
//   DocumentoContabilistico: DocumentoComercial [document] (keeps it), Validar (401 no document,
//   403 not inserted, 402 the third party refuses accounting documents: SEMCTB), Inserir
//   (Validar, then a row of DOCCTB with the sum of the lines' movement values).
//   DocumentoFinanceiro, DocumentosCcLin, NumSerieLinha: creatable, with no members.
#include "Documento.h"

namespace SageApiNextPlus {

class DocumentoContabilistico : public NextObject {
    Q_OBJECT
public:
    DocumentoContabilistico();
    void setDocumento(const std::shared_ptr<DocumentoComercial>& doc) { m_doc = doc; }
    long Validar();
    long Inserir();

protected:
    VBA::Variant member(const QString& name, CallType type, QList<VBA::Variant>& args, bool& found) override;
    QStringList extraMembers() const override;

private:
    std::shared_ptr<DocumentoComercial> m_doc;
};

class DocumentoFinanceiro : public NextObject {
    Q_OBJECT
public:
    DocumentoFinanceiro() : NextObject(QStringLiteral("DocumentoFinanceiro"), {}) {}
};

class DocumentosCcLin : public NextObject {
    Q_OBJECT
public:
    DocumentosCcLin() : NextObject(QStringLiteral("DocumentosCcLin"), {}) {}
};

class NumSerieLinha : public NextObject {
    Q_OBJECT
public:
    NumSerieLinha() : NextObject(QStringLiteral("NumSerieLinha"), {}) {}
};

} // namespace SageApiNextPlus
