#pragma once
// The entry lines of a batch, in the order they were added, each with an optional unique text
// key (keys compare without regard to case). The collection holds its lines by reference; a
// line lives while the collection or a client holds it. Only cProvCTB creates one.
//
// Errors are the collection's own: 457 a key already present, 5 a key that is not there, 9 a
// position that is not there; and 380 from Add when a value the accounting program needs was
// refused (the description is the line's refusal text).
#include "Collection.h"
#include "Variant.h"
#include "cLinhaProvCTB.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <iterator>
#include <memory>

namespace vexProvCTBSageL50 {

class cProvCTB;

class cLinhasProcCTB : public QObject {
    Q_OBJECT
public:
    // Creates a line and writes its fields in order: DataMov, Conta, Diario, NumeroDiario,
    // CodigoDocumento, NumeroDocumento, DescricaoMovimento, Valor, SinalDebCred, Rubrica,
    // CentroCusto, GrupoTerceiros, NumeroTerceiro (NumeroDecimais, Livre and CrLf are accepted
    // and unused), then adds it under `sKey` when that is not empty. Shortened texts and a
    // GrupoTerceiros or NumeroTerceiro of 0 (no third party) are taken silently; any other
    // refused value adds nothing and raises 380 with the refusal's text, and so does a DataMov
    // the line takes that is not day, month and year digits as "dd.mm.aaaa" ("-" stored as ".").
    // A DataMov year beyond 16 bits raises 6.
    std::shared_ptr<cLinhaProvCTB> Add(const QString& DataMov, const QString& Conta, int16_t Diario,
                                       int32_t NumeroDiario, int16_t CodigoDocumento, int16_t NumeroDecimais,
                                       int32_t NumeroDocumento, const QString& DescricaoMovimento, double Valor,
                                       const QString& SinalDebCred, const QString& Livre, const QString& Rubrica,
                                       const QString& CentroCusto, int16_t GrupoTerceiros, int16_t NumeroTerceiro,
                                       const QString& CrLf, const QString& sKey = {});
    // The line at a 1-based position (a number) or under a key (a text).
    std::shared_ptr<cLinhaProvCTB> Item(const VBA::Variant& vntIndexKey) const;
    std::shared_ptr<cLinhaProvCTB> operator[](const VBA::Variant& vntIndexKey) const { return Item(vntIndexKey); }
    int Count() const { return m_lines.Count(); }
    void Remove(const VBA::Variant& vntIndexKey);

    // The enumerator: for (const auto& line : *batch.colLinhas()) walks the lines in order.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = std::shared_ptr<cLinhaProvCTB>;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = value_type;
        const_iterator(const cLinhasProcCTB* owner, int index) : m_owner(owner), m_index(index) {}
        value_type operator*() const { return m_owner->Item(VBA::Variant(m_index)); }
        const_iterator& operator++() { ++m_index; return *this; }
        bool operator==(const const_iterator& o) const { return m_index == o.m_index; }
    private:
        const cLinhasProcCTB* m_owner;
        int m_index;
    };
    const_iterator begin() const { return {this, 1}; }
    const_iterator end() const { return {this, Count() + 1}; }

private:
    friend class cProvCTB;
    cLinhasProcCTB() = default;

    VBA::Collection m_lines;
};

} // namespace vexProvCTBSageL50
