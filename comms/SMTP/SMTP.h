#pragma once
// The library's mail sender: one message through the mail component (platform/mail) with the
// server, port, STARTTLS and login of section "SMTP" of the settings file `PercursoIni`.
//
// Every send and verification reads the settings again. "Porta" is used only when numeric;
// "TLS" "1" switches STARTTLS on for the rest of the object's life. `Para`, `CC`, `Bcc` and
// `Anexo` are lists separated by ";" whose items are taken as they stand (the mail component
// trims addresses and skips empty ones); attachments that are no ordinary visible file are
// skipped. A refused send keeps the component's reason in `UltimoErro` and in "Erro_email.txt"
// of the public folder, and says so in a box. The connection is closed after every call.
#include <QObject>
#include <QString>
#include <memory>

namespace Mail {
class EmailMessage;
class MailManager;
}

namespace vex_SMTP {

class SMTP : public QObject {
    Q_OBJECT
    Q_CLASSINFO("ProgId", "vex_SMTP.SMTP")
    Q_PROPERTY(QString UltimoErro READ UltimoErro WRITE setUltimoErro)
    Q_PROPERTY(QString PercursoIni READ PercursoIni WRITE setPercursoIni)
public:
    enum tPrioridade : int { alta = 1, Media = 3, Baixa = 5 };
    Q_ENUM(tPrioridade)

    Q_INVOKABLE explicit SMTP(QObject* parent = nullptr);
    ~SMTP() override;

    QString UltimoErro() const { return m_ultimoErro; }
    void setUltimoErro(const QString& v) { m_ultimoErro = v; }
    QString PercursoIni() const { return m_percursoIni; }
    void setPercursoIni(const QString& v) { m_percursoIni = v; }

    // True when the stored settings reach the server (and log in, when a user name is stored).
    Q_INVOKABLE bool VerificaConfiguracao();
    Q_INVOKABLE bool EnviarEmailHtml(const QString& De, const QString& Para, const QString& CC, const QString& Bcc,
                                     const QString& Assunto, const QString& HtmlBody, int Prioridade = Media,
                                     bool PedeReciboLeitura = false, const QString& Anexo = QString());
    Q_INVOKABLE bool EnviarEmail(const QString& De, const QString& Para, const QString& CC, const QString& Bcc,
                                 const QString& Assunto, const QString& Mensagem, const QString& Anexo,
                                 int Prioridade = Media, bool PedeReciboLeitura = false);

    // The file a refused send writes: "Erro_email.txt" in the public folder.
    static QString ErrorFilePath();
    Mail::MailManager* mailManager() const { return m_mailman.get(); }

private:
    bool AplicaConfiguracao();
    bool send(Mail::EmailMessage& email, const QString& De, const QString& Para, const QString& CC, const QString& Bcc,
              const QString& Anexo, int Prioridade, bool receipt, bool html);

    QString m_ultimoErro, m_percursoIni;
    std::unique_ptr<Mail::MailManager> m_mailman;
};

} // namespace vex_SMTP
