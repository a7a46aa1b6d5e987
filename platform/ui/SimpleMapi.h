#pragma once
// Mail through the machine's mail client, in the shape of Simple MAPI: a session, then messages
// handed over as a message record with lists of recipients and attached files, each call
// answering a Simple MAPI code. Window handles are taken and ignored.
//
// The installed service starts as the default one (set by a mail library, see
// Mail::useSendmailMapi), or, when none was set, one that answers MAPI_E_FAILURE to everything.
// Tests install ScriptedSimpleMapi, which answers from a queue and records what it was handed.
#include <QList>
#include <QString>
#include <deque>
#include <memory>

namespace Ui {

namespace Mapi {
constexpr long SUCCESS_SUCCESS = 0;
constexpr long MAPI_USER_ABORT = 1;
constexpr long MAPI_E_FAILURE = 2;
constexpr long MAPI_E_TOO_MANY_SESSIONS = 8;
constexpr long MAPI_E_ATTACHMENT_NOT_FOUND = 11;
constexpr long MAPI_E_INVALID_SESSION = 19;
constexpr long MAPI_E_INVALID_RECIPS = 25;

constexpr long MAPI_LOGON_UI = 1;
constexpr long MAPI_ORIG = 0, MAPI_TO = 1, MAPI_CC = 2, MAPI_BCC = 3;
} // namespace Mapi

struct MapiRecip {
    long Reserved = 0;
    long RecipClass = 0;    // Mapi::MAPI_TO, MAPI_CC, MAPI_BCC
    QString Name;
    QString Address;        // "SMTP:" + address
    long EIDSize = 0;
    QString EntryID;
};

struct MapiFile {
    long Reserved = 0;
    long Flags = 0;
    long Position = -1;     // place in the body text, from 0
    QString PathName;
    QString FileName;       // the name the attachment takes; the path's own when empty
    QString FileType;
};

struct MapiMessage {
    long Reserved = 0;
    QString Subject;
    QString NoteText;
    QString MessageType;
    QString DateReceived;
    QString ConversationID;
    long Flags = 0;
    long RecipCount = 0;
    long FileCount = 0;
};

class SimpleMapiService {
public:
    virtual ~SimpleMapiService() = default;
    // A new session in `session` (non-zero) and 0, or a failure code.
    virtual long Logon(long uiParam, const QString& profile, const QString& password, long flags, long reserved,
                       long& session) = 0;
    virtual long Logoff(long session, long uiParam, long flags, long reserved) = 0;
    // Sends the first RecipCount recipients and FileCount files of the lists with the message.
    virtual long SendMail(long session, long uiParam, const MapiMessage& message, const QList<MapiRecip>& recips,
                          const QList<MapiFile>& files, long flags, long reserved) = 0;
};

struct SimpleMapi {
    static SimpleMapiService& service();
    // Installing nullptr restores the default. Returns what was installed before.
    static std::shared_ptr<SimpleMapiService> install(std::shared_ptr<SimpleMapiService> s);
    // The default service, used while none is installed.
    static void setDefault(std::shared_ptr<SimpleMapiService> s);
};

// The test double: sessions count from 1; each call takes its answer from its queue (success
// when empty) and records what it was handed.
class ScriptedSimpleMapi : public SimpleMapiService {
public:
    struct Sent {
        long session = 0, uiParam = 0, flags = 0;
        MapiMessage message;
        QList<MapiRecip> recips;
        QList<MapiFile> files;
    };
    long Logon(long uiParam, const QString& profile, const QString& password, long flags, long reserved,
               long& session) override;
    long Logoff(long session, long uiParam, long flags, long reserved) override;
    long SendMail(long session, long uiParam, const MapiMessage& message, const QList<MapiRecip>& recips,
                  const QList<MapiFile>& files, long flags, long reserved) override;

    std::deque<long> logonAnswers, sendAnswers;
    int logons = 0;
    QList<long> loggedOff;       // sessions, in order
    QList<long> logonFlags;
    QList<Sent> sent;

private:
    long m_next = 0;
};

} // namespace Ui
