#pragma once
// Zip archives through the zip component: Criar_zip writes a new archive of the listed files
// (indexes 0 to the upper bound; a list starting above 0 raises 9), each under its name alone,
// AES-256 encrypted when Password is not empty (not trimmed). Refusals of the component come
// back as False with its last-error text through Erros. DescompactarZip does nothing.
#include "BoundedArray.h"
#include "ZipWriter.h"
#include <QObject>
#include <QString>
#include <memory>

namespace vex_zip {

class New_Zip : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Password READ Password WRITE setPassword)

public:
    explicit New_Zip(QObject* parent = nullptr) : QObject(parent) {}

    QString Password() const { return m_password; }
    void setPassword(const QString& v) { m_password = v; }

    void DescompactarZip(QString& ZipFile, QString& Destino) {}
    bool Criar_zip(QString& NomeZip, VBA::BoundedArray<QString>& Ficheiros);

signals:
    void Erros(QString& Descricao);
    // A handler that sets abort to non-zero stops the write; the archive is not written.
    void WriteZipPercentDone(int32_t percentDone, int32_t& abort);
    void WriteZipBegin();
    void WriteZipEnd();

private:
    bool fail();

    QString m_password;
    std::unique_ptr<ZipComponent::ZipWriter> zipa;   // kept after a failure until the next call
};

} // namespace vex_zip
