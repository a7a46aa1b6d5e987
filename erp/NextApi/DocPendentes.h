#pragma once
// The keys of the ERP documents inserted while a client-side transaction is open:
// cDocPendente (one key) and coDoclPendentes (in the order of adding, optional unique keys;
// Item by 1-based position or key; errors 457, 5, 9 of the keyed collection).
#include "Collection.h"
#include "Lotes.h"
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

namespace VeltrixNextApi {

class cDocPendente : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint32 NumeroDocumento READ NumeroDocumento WRITE setNumeroDocumento)
    Q_PROPERTY(qint16 Serie READ Serie WRITE setSerie)
    Q_PROPERTY(QString TipoDocumento READ TipoDocumento WRITE setTipoDocumento)
    Q_PROPERTY(qint16 Ano READ Ano WRITE setAno)
public:
    int32_t NumeroDocumento() const { return m_numero; }
    void setNumeroDocumento(int32_t v) { m_numero = v; }
    int16_t Serie() const { return m_serie; }
    void setSerie(int16_t v) { m_serie = v; }
    QString TipoDocumento() const { return m_tipo; }
    void setTipoDocumento(const QString& v) { m_tipo = v; }
    int16_t Ano() const { return m_ano; }
    void setAno(int16_t v) { m_ano = v; }

private:
    int32_t m_numero = 0;
    int16_t m_serie = 0, m_ano = 0;
    QString m_tipo;
};

class coDoclPendentes : public QObject {
    Q_OBJECT
public:
    std::shared_ptr<cDocPendente> Add(int16_t Ano, const QString& TipoDocumento, int16_t Serie, int32_t NumeroDocumento,
                                      const QString& sKey = {});
    std::shared_ptr<cDocPendente> Item(const VBA::Variant& vntIndexKey) const;
    std::shared_ptr<cDocPendente> operator[](const VBA::Variant& vntIndexKey) const { return Item(vntIndexKey); }
    int32_t Count() const { return m_items.Count(); }
    void Remove(const VBA::Variant& vntIndexKey);

    using const_iterator = CollectionIterator<coDoclPendentes, cDocPendente>;
    const_iterator begin() const { return {this, 1}; }
    const_iterator end() const { return {this, Count() + 1}; }

private:
    VBA::Collection m_items;
};

} // namespace VeltrixNextApi
