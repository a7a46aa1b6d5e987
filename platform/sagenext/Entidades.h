#pragma once
// The ERP's master records: Artigos, Clientes, Fornecedores.
//   Ler [code] (302 when absent), Validar (303 no code, 304 no name; articles: 305 unknown VAT
//   code, 306 no base unit), Inserir (Validar, then 301 when the code exists), Alterar
//   (Validar, then 302 when absent). An empty Moeda is stored as the national currency.
//   Artigos.StDisp is the stock of every warehouse, read by Ler; it cannot be written.
#include "NextObject.h"

namespace SageApiNextPlus {

class MasterRecord : public NextObject {
    Q_OBJECT
public:
    long Ler(const QString& code);
    long Validar();
    long Inserir();
    long Alterar();

protected:
    MasterRecord(const QString& className, std::span<const FieldDef> fields, const QString& table, const QString& noun);
    VBA::Variant member(const QString& name, CallType type, QList<VBA::Variant>& args, bool& found) override;
    QStringList extraMembers() const override;
    virtual long validateMore() { return 0; }
    virtual void afterRead() {}
    // Fields kept in the table (those with a column).
    QStringList columns() const;
    QString m_table;
    QString m_noun;   // "o artigo", "o cliente", "o fornecedor"
};

class Artigos : public MasterRecord {
    Q_OBJECT
public:
    Artigos();

protected:
    long validateMore() override;
    void afterRead() override;
    VBA::Variant member(const QString& name, CallType type, QList<VBA::Variant>& args, bool& found) override;
};

class Clientes : public MasterRecord {
    Q_OBJECT
public:
    Clientes();
};

class Fornecedores : public MasterRecord {
    Q_OBJECT
public:
    Fornecedores();
};

} // namespace SageApiNextPlus
