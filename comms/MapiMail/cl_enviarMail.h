#pragma once
// The library's mail class: a message with To, CC and BCC recipients and attached files handed to
// the machine's mail client through Simple MAPI (Ui::SimpleMapi), either in one call with its own
// boxes (EnviarMail) or step by step (Logon, Compose, AddRecipients, InsertAttachments, Send,
// Logoff). Every step answers the mail client's code; a session stays open until Logoff or the
// end of the object. EnviarMail uses an open session rather than logging on again.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include "SimpleMapi.h"

namespace vex_MapiMail {

class cl_enviarMail : public QObject {
    Q_OBJECT
    Q_CLASSINFO("ProgId", "vex_MapiMail.cl_enviarMail")
    Q_PROPERTY(QString Subject READ Subject WRITE setSubject)
    Q_PROPERTY(QString MessageText READ MessageText WRITE setMessageText)
public:
    enum RecipientType : int { rtTo = 1, rtcc = 2, rtbcc = 3 };
    Q_ENUM(RecipientType)

    Q_INVOKABLE explicit cl_enviarMail(QObject* parent = nullptr);
    ~cl_enviarMail() override;

    Q_INVOKABLE bool EnviarMail(QStringList& Para, QStringList& CC, QStringList& bcc, const QString& Assunto,
                                const QString& Mensagem, QStringList& ficheiros, int HandelJanela);
    // 8 while a session is open; else the mail client's answer.
    Q_INVOKABLE int Logon(int hWndOwner);
    Q_INVOKABLE int Logoff(int hWndOwner);
    // 19 without a session; else a new, empty message and 0.
    Q_INVOKABLE int Compose();
    Q_INVOKABLE void AddRecipients(int rtRecipientType, QStringList& saRecipients);
    // Each file is placed at a blank appended to the body.
    Q_INVOKABLE void InsertAttachments(QStringList& saFilepaths);
    Q_INVOKABLE int Send(int hWndOwner);
    Q_INVOKABLE void AppendToMessageText(const QString& sText);

    QString Subject() const { return m_message.Subject; }
    void setSubject(const QString& v) { m_message.Subject = v; }
    QString MessageText() const { return m_message.NoteText; }
    void setMessageText(const QString& v) { m_message.NoteText = v; }

    long session() const { return m_session; }
    const Ui::MapiMessage& message() const { return m_message; }
    const QList<Ui::MapiRecip>& recipients() const { return m_recips; }
    const QList<Ui::MapiFile>& files() const { return m_files; }

    // The file-name part of a path ("/" or "\" separated), as the file-title service gives it.
    static QString FileTitle(const QString& path);

private:
    void clearMessage();

    long m_session = 0;
    Ui::MapiMessage m_message;
    QList<Ui::MapiRecip> m_recips;
    QList<Ui::MapiFile> m_files;
};

} // namespace vex_MapiMail
