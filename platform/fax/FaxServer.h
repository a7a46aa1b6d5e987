#pragma once
// The fax service of the machine ("FaxServer.FaxServer"), as its callers drive it by name:
// Connect to this machine's service, CreateDocument for a file, the sender and recipient fields
// of the document, Send. There is no fax modem here: Send queues the job in a spool folder for a
// transmitting service to take, one JSON file of fields and a private copy of the document.
//
// Spool folder: the setting VELTRIX_FAX_SPOOL (environment), else "veltrix/fax" under
// $XDG_DATA_HOME; created when missing and kept private to its owner (0700). A job is
// "<id>.<ext of the document>" (the copy, written first) and "<id>.json" (written last, so a
// job file names a complete job), both 0600, both through the atomic writer:
//   {"Id", "Submitted" (UTC, ISO 8601), "Machine", "Document" (the copy's file name),
//    "OriginalPath", "FaxNumber", "RecipientName", "RecipientCompany", "RecipientDepartment",
//    "SenderName", "SenderCompany", "SenderDepartment", "SenderFax"}
//
// Errors (source "FaxServer"): 462 Connect to another machine; 91 CreateDocument before Connect;
// 53 a document that is missing, 75 one that is no regular file or a link (the spool never
// copies through a link); 5 Send without a number to dial (no digit in FaxNumber); 75 a spool
// folder that cannot be made private or written (nothing is left half-queued).
#include <QObject>
#include <QString>

namespace FAXCOMLib {

class FaxDoc;

// Registers "FaxServer.FaxServer" with the registry, as installing the service does; loading
// this library does it too. A library that creates the service by name calls it once at load
// time, so that the service is there whatever the linker keeps.
void InstallService();

class FaxServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("ProgId", "FaxServer.FaxServer")
public:
    Q_INVOKABLE explicit FaxServer(QObject* parent = nullptr);

    // The machine whose service to use: this one's name (host name or COMPUTERNAME, any case)
    // or "".
    Q_INVOKABLE void Connect(const QString& ServerName);
    Q_INVOKABLE void Disconnect();
    // A document for a readable file; the server owns it.
    Q_INVOKABLE QObject* CreateDocument(const QString& FileName);

    // The spool folder that jobs go to now.
    static QString SpoolFolder();

private:
    bool m_connected = false;
};

class FaxDoc : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName)
    Q_PROPERTY(QString FaxNumber MEMBER m_faxNumber)
    Q_PROPERTY(QString RecipientName MEMBER m_recipientName)
    Q_PROPERTY(QString RecipientCompany MEMBER m_recipientCompany)
    Q_PROPERTY(QString RecipientDepartment MEMBER m_recipientDepartment)
    Q_PROPERTY(QString SenderName MEMBER m_senderName)
    Q_PROPERTY(QString SenderCompany MEMBER m_senderCompany)
    Q_PROPERTY(QString SenderDepartment MEMBER m_senderDepartment)
    Q_PROPERTY(QString SenderFax MEMBER m_senderFax)
public:
    explicit FaxDoc(const QString& fileName, const QString& machine, QObject* parent = nullptr);

    QString FileName() const { return m_fileName; }
    // Queues the job; gives its id.
    Q_INVOKABLE QString Send();

private:
    QString m_fileName, m_machine;
    QString m_faxNumber, m_recipientName, m_recipientCompany, m_recipientDepartment;
    QString m_senderName, m_senderCompany, m_senderDepartment, m_senderFax;
};

} // namespace FAXCOMLib
