#pragma once
// The library's public FTP class: one whole job per call (delete a remote file, upload one file
// or a list, download one file, list the remote names) with the server, login, folder and modes
// of section "FTP" of the settings file `fileini`, read afresh every time. Each job makes its own
// engine and progress window and closes both before it returns (they are deleted once control
// is back in the event loop). Failures are shown in critical boxes titled "vexCom - Ligação FTP".
//
// Arrays are QStringLists whose index 0 is element 0: the uploads send elements 1 to the last,
// the listing fills elements 1 to n and keeps element 0. Names that the listing gives with "/" or
// "\" in them, or "." and "..", are left out; a download whose local path would leave the
// destination folder is refused. Errors of the settings file and of local files reach the caller.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace vexCom {

class cFTP;
class frmProgresso;

class cl_ftp : public QObject {
    Q_OBJECT
    Q_CLASSINFO("ProgId", "vexCom.cl_ftp")
    Q_PROPERTY(QString fileini READ fileini WRITE setFileini)
public:
    Q_INVOKABLE explicit cl_ftp(QObject* parent = nullptr);
    ~cl_ftp() override;

    QString fileini() const { return m_fileini; }
    void setFileini(const QString& v) { m_fileini = v; }

    Q_INVOKABLE bool ApagarFicheiro(const QString& File);
    bool CopiarVariosFicheiros(const QStringList& ListaFic);
    Q_INVOKABLE QString FormataTempo(int tempo);
    void ListaFicheiros(const QString& Filtro, QStringList& ListaFiles);
    Q_INVOKABLE bool receberFicheiro(const QString& NomeFicheiro, const QString& DestinoFicheiro);
    // Ebiar um feicheiro via ftp
    Q_INVOKABLE void EnviarFicheiro(const QString& NomeFicheiro);
    Q_INVOKABLE void ShowConfig();

    // The window and engine of the job in progress (none between calls).
    frmProgresso* progressWindow() const;
    cFTP* engine() const;

private:
    bool openJob();
    void teardown();
    void status(const QString& text);
    void box(const QString& text);

    QString m_fileini;
    QPointer<cFTP> mFTP;
    QPointer<frmProgresso> m_progress;
};

} // namespace vexCom
