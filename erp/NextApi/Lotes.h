#pragma once
// Lots handed to the ERP interface: cLote (one lot of an article on one document line),
// colLotes (the lots of one line, in order, optional unique keys) and cDocLotes (one colLotes
// per line, stored under the line number in decimal digits, "-" for a negative number).
//
// Collections hold their elements by reference: Add and Item give the stored object itself.
// Item takes a 1-based position (a number) or a key (a text). Errors are the keyed
// collection's: 457 a key already in use, 5 a key that is not there, 9 a position that is not.
// cDocLotes' LotesDaLinha, SetLotesDaLinha and AlteraLinhaLote report nothing: a step that
// fails is skipped and the next runs.
#include "Collection.h"
#include "Variant.h"
#include <QObject>
#include <QString>
#include <cstdint>
#include <iterator>
#include <memory>

namespace VeltrixNextApi {

namespace detail {
// Item and Remove of a keyed collection of objects: a text is a key, anything else a position.
template <class T> std::shared_ptr<T> itemOf(const VBA::Collection& c, const VBA::Variant& indexKey)
{
    const VBA::Variant& v = indexKey.isString() ? c.Item(VBA::CStr(indexKey)) : c.Item(int(VBA::CLng(indexKey)));
    return v.object<T>();
}
inline void removeFrom(VBA::Collection& c, const VBA::Variant& indexKey)
{
    if (indexKey.isString()) c.Remove(VBA::CStr(indexKey));
    else c.Remove(int(VBA::CLng(indexKey)));
}
} // namespace detail

class cLote : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString VossoLote READ VossoLote WRITE setVossoLote)
    Q_PROPERTY(qint16 Linha READ Linha WRITE setLinha)
    Q_PROPERTY(QString Lote READ Lote WRITE setLote)
    Q_PROPERTY(double Quantidade READ Quantidade WRITE setQuantidade)
    Q_PROPERTY(QString Artigo READ Artigo WRITE setArtigo)
public:
    QString VossoLote() const { return m_vossoLote; }
    void setVossoLote(const QString& v) { m_vossoLote = v; }
    int16_t Linha() const { return m_linha; }     // written by cDocLotes, never by colLotes.Add
    void setLinha(int16_t v) { m_linha = v; }
    QString Lote() const { return m_lote; }
    void setLote(const QString& v) { m_lote = v; }
    double Quantidade() const { return m_quantidade; }
    void setQuantidade(double v) { m_quantidade = v; }
    QString Artigo() const { return m_artigo; }
    void setArtigo(const QString& v) { m_artigo = v; }

private:
    QString m_vossoLote, m_lote, m_artigo;
    int16_t m_linha = 0;
    double m_quantidade = 0;
};

// Iteration over a keyed collection of T, position 1 to Count.
template <class Owner, class T> class CollectionIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::shared_ptr<T>;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;
    CollectionIterator(const Owner* owner, int index) : m_owner(owner), m_index(index) {}
    value_type operator*() const { return m_owner->Item(VBA::Variant(m_index)); }
    CollectionIterator& operator++() { ++m_index; return *this; }
    bool operator==(const CollectionIterator& o) const { return m_index == o.m_index; }

private:
    const Owner* m_owner;
    int m_index;
};

class colLotes : public QObject {
    Q_OBJECT
public:
    // A new lot with Artigo, Quantidade, Lote and VossoLote set (Linha 0), stored under sKey
    // when it is not empty.
    std::shared_ptr<cLote> Add(const QString& Artigo, double Quantidade, const QString& Lote, const QString& VossoLote,
                               const QString& sKey = {});
    std::shared_ptr<cLote> Item(const VBA::Variant& vntIndexKey) const;
    std::shared_ptr<cLote> operator[](const VBA::Variant& vntIndexKey) const { return Item(vntIndexKey); }
    int32_t Count() const { return m_items.Count(); }
    void Remove(const VBA::Variant& vntIndexKey);

    using const_iterator = CollectionIterator<colLotes, cLote>;
    const_iterator begin() const { return {this, 1}; }
    const_iterator end() const { return {this, Count() + 1}; }

private:
    VBA::Collection m_items;
};

class cDocLotes : public QObject {
    Q_OBJECT
public:
    // The stored lots of line vData, or a new empty colLotes that is not stored.
    std::shared_ptr<colLotes> LotesDaLinha(int32_t vData) const;
    // Moves the lots of line lLinhaOri to line lLinhaDest, each lot's Linha becoming
    // lLinhaDest. When lLinhaDest is another line that already has lots, nothing changes (the
    // lots of both lines and their Linha stay) and the answer is False.
    bool AlteraLinhaLote(int32_t lLinhaOri, int32_t lLinhaDest);
    // Makes oLotes (the object itself) the lots of line lLinha, replacing any; each lot's Linha
    // becomes lLinha (left as it was when lLinha does not fit 16 bits); the entry moves last.
    bool SetLotesDaLinha(int32_t lLinha, const std::shared_ptr<colLotes>& oLotes);
    std::shared_ptr<colLotes> Item(const VBA::Variant& vntIndexKey) const;
    std::shared_ptr<colLotes> operator[](const VBA::Variant& vntIndexKey) const { return Item(vntIndexKey); }
    int32_t Count() const { return m_items.Count(); }
    void Remove(const VBA::Variant& vntIndexKey);

    using const_iterator = CollectionIterator<cDocLotes, colLotes>;
    const_iterator begin() const { return {this, 1}; }
    const_iterator end() const { return {this, Count() + 1}; }

    static QString keyOf(int32_t line) { return QString::number(line); }

private:
    VBA::Collection m_items;
};

} // namespace VeltrixNextApi
