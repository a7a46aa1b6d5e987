#pragma once
// Zip archives through the zip and unzip drivers: Criar_zip packs a list of files under their
// names alone (no folder entries, no recursion), encrypted when Password is not blank;
// DescompactarZip extracts every entry of an archive flat into a folder, keeping existing files.
// Nothing is trapped: errors of the drivers reach the caller.
#include "BoundedArray.h"
#include "cUnzip.h"
#include "cZip.h"
#include <QObject>
#include <QString>
#include <memory>

namespace vex_zip {

class cl_zip : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Password READ Password WRITE setPassword)

public:
    explicit cl_zip(QObject* parent = nullptr) : QObject(parent) {}

    QString Password() const { return m_password; }
    void setPassword(const QString& v) { m_password = v; }

    // Destino gets a "/" appended when it ends in neither "/" nor "\"; the caller's variable
    // keeps the amended text. A run whose result is above 1 (a damaged, refused or unreadable
    // archive, no entry written) raises vbObjectError + that result with the run's last message.
    void DescompactarZip(QString& ZipFile, QString& Destino);
    // True when the zip library answered 0. The list is walked with a 16-bit index (6 beyond).
    bool Criar_zip(QString& NomeZip, VBA::BoundedArray<QString>& Ficheiros);

    // The drivers of the last calls, for a look at their results.
    cZip* lastZip() const { return m_cZip.get(); }
    cUnzip* lastUnzip() const { return m_cUnzip.get(); }

private:
    void answerPassword(QString& sPassword, bool& bCancel) const;

    QString m_password;
    std::unique_ptr<cZip> m_cZip;
    std::unique_ptr<cUnzip> m_cUnzip;
};

} // namespace vex_zip
