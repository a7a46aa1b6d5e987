#pragma once
// The library's public SFTP class: uploads local files with the server, port, login, remote
// folder and time-outs of section "SFTP" of the settings file `fileini`, read afresh on every
// call. Failures raise Erro (the failing call's result number, or "" when the remote file would
// not open, and the component's description as text, HTML and XML) and answer False; nothing is
// shown in a box. A list upload shows the progress window with a log of status lines; outside a
// list upload the status lines and progress are dropped and everything else runs as usual.
// "Porta", "ConnectTimeOut" and "IdleTimeOut" that are not whole numbers raise type mismatch (13).
//
// The session opened by Ligacao_Abrir stays open until the next one or the object's end. Host
// keys are checked as the component does it: the first connection records the key.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

namespace Net { class SftpClient; }

namespace vexCom {

class frmProgresso;

class cl_SFtp : public QObject {
    Q_OBJECT
    Q_CLASSINFO("ProgId", "vexCom.cl_SFtp")
    Q_PROPERTY(QString fileini READ fileini WRITE setFileini)
public:
    Q_INVOKABLE explicit cl_SFtp(QObject* parent = nullptr);
    ~cl_SFtp() override;

    QString fileini() const { return m_fileini; }
    void setFileini(const QString& v) { m_fileini = v; }

    // Elements 0 to the last; False when any of them failed (each failure raised Erro once).
    bool EnviarVariosFicheiros(QStringList& ListaFic);
    Q_INVOKABLE void ShowConfig();
    bool EnviarFicheiro(QString& NomeFicheiro);
    Q_INVOKABLE bool Ligacao_Abrir();

    Net::SftpClient* component() const { return mysFtp.get(); }
    frmProgresso* progressWindow() const;

signals:
    void Erro(QString& Erro, QString& descricao_txt, QString& descricao_Html, QString& descricao_Xml);

private:
    bool report(const QString& number);
    void MostraEstado(const QString& text);
    void letInterfaceRun();

    QString m_fileini;
    std::unique_ptr<Net::SftpClient> mysFtp;
    QPointer<frmProgresso> m_progress;
};

} // namespace vexCom
