#pragma once
// The library's public mail class: one message through the mail component with the server and
// login of section "SMTP" of the settings file `fileini`; a group of messages over one
// connection of the library's own SMTP client with the server the caller gives; and the SMTP
// settings dialog. Both sends show the progress window, which closes on every way out.
//
// A group is EnviarGrupoEmail_Abrir, any number of EnviarGrupoEmail_Enviar, then
// EnviarGrupoEmail_Fechar; without an open group the last two answer False and do nothing.
// After one failed message of a group, that call and every later one answer False.
// Errors of the settings file reach the caller.
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

namespace Mail { class MailManager; }

namespace vexCom {

class clsSendMail;
class frmProgresso;

class cl_SMTP : public QObject {
    Q_OBJECT
    Q_CLASSINFO("ProgId", "vexCom.cl_SMTP")
    Q_PROPERTY(QString fileini READ fileini WRITE setFileini)
public:
    // The values of the "X-Priority" header.
    enum Pri { Prioridade_Alta = 1, Prioridade_Normal = 3, Prioridade_Baixa = 5 };
    Q_ENUM(Pri)

    Q_INVOKABLE explicit cl_SMTP(QObject* parent = nullptr);
    ~cl_SMTP() override;

    // The settings file with the server of the single send.
    QString fileini() const { return m_fileini; }
    void setFileini(const QString& v) { m_fileini = v; }

    // Shows the SMTP settings dialog modally, without an owner; always False.
    Q_INVOKABLE bool Configurar();

    // One message; addresses and names are lists separated by ";" (the i-th name goes with the
    // i-th address; missing names are empty). `attach` is added when it names an existing file.
    // True when the server took the message.
    Q_INVOKABLE bool EnviarEmail(const QString& de_email, const QString& de_Nome, const QString& para_email,
                                 const QString& para_Nome, const QString& cc_email, const QString& cc_Nome,
                                 const QString& bcc_email, const QString& bcc_nome, const QString& email_Retorno,
                                 const QString& Assunto, const QString& Mensagem, const QString& attach,
                                 int prioridade);

    // Opens the group: the progress window counting `QuantosEmails` messages and a connection
    // to the server; the client's Connect answer.
    Q_INVOKABLE bool EnviarGrupoEmail_Abrir(int QuantosEmails, const QString& Servidor_eMail, bool ServidorComAutenticacao,
                                            const QString& Username, const QString& Password,
                                            const QString& emailResposta, const QString& NomeResposta, int pORTA = 25);
    // One message of the group (`bcc_nome` is not used).
    Q_INVOKABLE bool EnviarGrupoEmail_Enviar(const QString& para_email, const QString& para_Nome, const QString& cc_email,
                                             const QString& cc_Nome, const QString& bcc_email, const QString& bcc_nome,
                                             const QString& email_Retorno, const QString& Assunto,
                                             const QString& Mensagem, const QString& attach, int prioridade,
                                             bool bHtml = false);
    // QUIT, closes the window and releases the client; always False (`Servidor` is not used).
    Q_INVOKABLE bool EnviarGrupoEmail_Fechar(const QString& Servidor = QString());

    // The progress window of the send in progress, if any.
    frmProgresso* progressWindow() const { return m_progress; }
    Mail::MailManager* mailManager() const { return mailman.get(); }

private:
    void openProgress(int maximum);
    void closeProgress();

    QString m_fileini;
    std::unique_ptr<Mail::MailManager> mailman;
    QPointer<frmProgresso> m_progress;
    std::unique_ptr<clsSendMail> oEmailLista;
    bool m_failed = false;
};

} // namespace vexCom
