/*
 * Composes a mail message and sends it over SMTP, after a POP3 login when asked, on one shared
 * socket object. Setters store values and collect errors in m_pending; Send runs runSend, which
 * refuses to start while errors are pending, connects if needed, then passes the addresses and the
 * content. The code reads as a sequence although the socket works by signals: a step clears a
 * flag, sends a line and waits in WaitForFlag until onReply sets the flag. ReportFailure raises
 * SendFailed and closes the connection.
 */
#include "clsSendMail.h"
#include "AtomicFile.h"
#include "MailSettings.h"
#include "MailText.h"
#include "MessagePieces.h"
#include "PartWriter.h"
#include "Ping.h"
#include "Resolver.h"
#include "VbError.h"
#include "VbSettings.h"
#include "modMXQuery.h"
#include <QCoreApplication>
#include <utility>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QRegularExpression>
#include <QTimer>
#include <cmath>

namespace vexCom {

namespace {

// Both names form the place of the stored values, so changing either one leaves everything stored
// before unread.
const QString kApp = QStringLiteral("Estafeta");
const QString kSection = QStringLiteral("Settings");

// These texts double as keys: ClearError looks a pending error up by its text, so a setter must
// add and clear with the same constant.
const QString kTimeout = QStringLiteral("Erro de Timeout. O servidor não esta a resposnder");
const QString kBadHost = QStringLiteral("Servidor SMTP Inválido ou não está preenchido!");
const QString kBadPop = QStringLiteral("Servidor POP3 inválido ou não esta preenchido!");
const QString kBadFrom = QStringLiteral("Email do envio é inválido ou não existente");
const QString kBadTo = QStringLiteral("Endereço de destino inválido ou não preenchido");
const QString kBadCc = QStringLiteral("Email Cc inválido ou não preenchido");
const QString kBadBcc = QStringLiteral("Email Bcc inválido ou não preenchido");
const QString kBadPort = QStringLiteral("Porta Inválida!");
const QString kNoFile = QStringLiteral("O ficheiro em atach não existe!");
const QString kPlainLogin =
    QStringLiteral("O login não foi enviado: a ligação ao servidor não é cifrada (sem STARTTLS) e o envio de credenciais sem cifra não está permitido");

const QString kDomains = QStringLiteral(
    "AERO BIZ COM COOP EDU GOV INFO INT MIL MUSEUM NAME NET ORG PRO AC AD AE AF AG AI AL AM AN AO AQ AR AS AT AU AW AZ BA BB BD BE BF "
    "BG BH BI BJ BM BN BO BR BS BT BV BW BY BZ CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CX CY CZ DE DJ DK DM DO DZ EC EE EG EH ER ES "
    "ET FI FJ FK FM FO FR GA GD GE GF GG GH GI GL GM GN GP GQ GR GS GT GU GW GY HK HM HN HR HT HU ID IE IL IM IN IO IQ IR IS IT JE JM "
    "JO JP KE KG KH KI KM KN KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD MG MH MK ML MM MN MO MP MQ MR MS MT MU MV MW MX "
    "MY MZ NA NC NE NF NG NI NL NO NP NR NU NZ OM PA PE PF PG PH PK PL PM PN PR PS PT PW PY QA RE RO RU RW SA SB SC SD SE SG SH SI SJ "
    "SK SL SM SN SO SR ST SV SY SZ TC TD TF TG TH TJ TK TM TN TO TP TR TT TV TW TZ UA UG UK UM US UY UZ VA VC VE VG VI VN VU WF WS YE "
    "YT YU ZA ZM ZW");

// An address that could change the command or header it goes into.
bool unsafeAddress(const QString& a) {
    // A line break would end the command early, and a ">" would close the address inside "MAIL
    // FROM: <...>". Characters above 127 pass.
    for (QChar c : a)
        if (c.unicode() < 32 || c.unicode() == 127 || c == QLatin1Char('<') || c == QLatin1Char('>')) return true;
    return false;
}

// Header text without line breaks or NULs.
QString flat(QString s) {
    // Each character is replaced by one space, so CR LF between two words becomes two spaces and
    // the length stays the same.
    for (QChar& c : s)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0)) c = QLatin1Char(' ');
    return s;
}

// storedBool reads both forms back: -1 is not zero and so means true.
QString boolText(bool b) { return b ? QStringLiteral("-1") : QStringLiteral("0"); }

// A stored number: the default when it is not numeric or out of range.
int storedNumber(const QString& text, int dflt, int low, int high) {
    bool ok = false;
    // The range is tested on the double, before the cast, because casting a double that int cannot
    // hold is undefined. In the default rounding mode halves go to the even number, so "2.5" gives
    // 2 and "3.5" gives 4. A port of "70000" falls back to 25.
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return dflt;
    const double r = std::nearbyint(v);
    if (r < low || r > high) return dflt;
    return int(r);
}
bool storedBool(const QString& text) {
    // The word "true" in any case and every number but zero mean true; other text, the empty one
    // included, means false.
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && v != 0;
}

// The reference lets setPop3PortForTests change the value, which is shared by all objects of the
// class.
quint16& pop3Port() {
    static quint16 port = 110;
    return port;
}

} // namespace

void clsSendMail::setPop3PortForTests(quint16 port) { pop3Port() = port ? port : 110; }

clsSendMail::clsSendMail(QObject* parent) : QObject(parent), m_conn(std::make_unique<Mail::SmtpConnection>()) {
    // These handlers are connected before the ones letEventsRun adds. Qt calls slots in the order
    // of connection, so a flag is already set when the waiting loop is told to quit.
    connect(m_conn.get(), &Mail::SmtpConnection::connected, this, [this] { m_connected = true; });
    connect(m_conn.get(), &Mail::SmtpConnection::disconnected, this, [this] { m_connected = false; });
    connect(m_conn.get(), &Mail::SmtpConnection::encrypted, this, [this] {
        m_tlsDone = true;
        if (m_pop3Step == 11) {   // POP3 after STLS: the login goes out encrypted
            m_pop3Step = 1;
            sendLine("USER " + m_username.toUtf8());
        }
    });
    // Queued: the failure closes the socket, which must not happen inside the socket's own signal.
    connect(
        m_conn.get(), &Mail::SmtpConnection::errorOccurred, this,
        [this](const QString& d) {
            try {
                AddError(d);
                ReportFailure();
            } catch (...) {
                handlerThrew(std::current_exception());
            }
        },
        Qt::QueuedConnection);
    connect(m_conn.get(), &Mail::SmtpConnection::sendProgress, this, &clsSendMail::onSendProgress);
    // All waiting replies are taken, but a reply is acted on only while the connection lives.
    // Handling one may close it, and the replies after that are thrown away instead of being read
    // as answers to a later step.
    connect(m_conn.get(), &Mail::SmtpConnection::replyArrived, this, [this] {
        try {
            while (m_conn->hasReply()) {
                const Mail::Reply r = m_conn->takeReply();
                if (m_conn->isConnected()) onReply(r);
            }
        } catch (...) {
            handlerThrew(std::current_exception());
        }
    });
    loadSettings();
}

clsSendMail::~clsSendMail() {
    // Closing still reports status, and listeners must not be called on an object that is being
    // destroyed. Only this object's own signals are blocked; the socket's still arrive, so the
    // wait for the QUIT answer works.
    blockSignals(true);
    if (!socketClosed()) CloseConnection();
}

// ---- pending errors, events, waits ------------------------------------------------------------

void clsSendMail::AddError(const QString& text) {
    // A text is kept once whatever its case, so several bad recipients give one line in the
    // explanation.
    for (const QString& p : m_pending)
        if (p.compare(text, Qt::CaseInsensitive) == 0) return;
    m_pending << text;
}

void clsSendMail::ClearError(const QString& text) {
    for (qsizetype i = 0; i < m_pending.size(); ++i)
        if (m_pending[i].compare(text, Qt::CaseInsensitive) == 0) {
            // One removal is enough, since AddError lets no text in twice.
            m_pending.removeAt(i);
            return;
        }
}

void clsSendMail::ReportFailure() {
    // The pending list is emptied before the signal is raised, so a SendFailed handler that sets
    // new values starts with a clean list and its new errors are kept.
    QString explanation;
    for (const QString& p : m_pending) explanation += p + QStringLiteral("\r\n");
    m_pending.clear();
    // A failure after the first in the same Send raises no second signal, but it still empties the
    // pending list and closes the connection.
    const bool silent = m_inSend && m_sendReported;   // one outcome per Send
    if (m_inSend) m_sendReported = true;
    m_failed = true;
    if (!silent) emit SendFailed(explanation);
    if (!socketClosed()) CloseConnection();
    // Set once more because a SendFailed handler can have cleared it, for instance by calling
    // Connect.
    m_failed = true;
}

// A throw inside a socket signal (from our handling or from a caller's SendFailed handler) stops
// there: the send under way fails, and Send closes the connection once control is back with it.
void clsSendMail::handlerThrew(std::exception_ptr e) {
    QString what;
    // Rethrowing is how the type behind an exception_ptr is found; the last branch takes whatever
    // is neither of the two known kinds. No signal is raised here: m_failed ends the current wait
    // and Send reports.
    try {
        std::rethrow_exception(e);
    } catch (const VBA::Error& x) {
        what = x.Description();
    } catch (const std::exception& x) {
        what = QString::fromLocal8Bit(x.what());
    } catch (...) {
        what = QStringLiteral("unknown exception");
    }
    qWarning("clsSendMail: a reply handler failed: %s", qPrintable(what));
    m_failed = true;
    m_handlerThrew = true;
}

void clsSendMail::ReportTimeout() {
    AddError(kTimeout);
    ReportFailure();
}

void clsSendMail::status(const QString& text) {
    // The text is kept because Send uses the last status as the explanation when a step fails
    // without an error of its own.
    m_lastStatus = text;
    emit Status(text);
}

void clsSendMail::letEventsRun() {
    // One short turn of the event loop, of about 10 ms or until the socket has news. The loop
    // object is the receiver of the connections, so they end with it when the function returns.
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    auto* c = m_conn.get();
    connect(c, &Mail::SmtpConnection::replyArrived, &loop, &QEventLoop::quit);
    connect(c, &Mail::SmtpConnection::connected, &loop, &QEventLoop::quit);
    connect(c, &Mail::SmtpConnection::disconnected, &loop, &QEventLoop::quit);
    connect(c, &Mail::SmtpConnection::errorOccurred, &loop, &QEventLoop::quit);
    connect(c, &Mail::SmtpConnection::encrypted, &loop, &QEventLoop::quit);
    connect(c, &Mail::SmtpConnection::sendProgress, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits for a member flag that a socket handler sets. It is taken by reference because it changes
// while events run; a copy would stay False. Less than one second answers False at once, even for
// a flag already set.
bool clsSendMail::WaitForFlag(const bool& flag, int seconds, bool reportOnTimeout) {
    if (seconds < 1) return false;
    QElapsedTimer clock;   // monotonic: midnight changes nothing
    clock.start();
    while (true) {
        // The flag is looked at before the clock and before m_failed, so an answer that came at
        // the last moment counts. True can therefore go with a failure, and callers that care test
        // m_failed as well.
        if (flag) return true;
        if (clock.elapsed() >= qint64(seconds) * 1000) {
            if (reportOnTimeout) ReportTimeout();
            return false;
        }
        if (m_failed) return false;
        letEventsRun();
    }
}

bool clsSendMail::socketClosed() const { return m_conn->state() == Mail::SmtpConnection::State::Closed; }

void clsSendMail::sendLine(const QByteArray& line) { m_conn->sendLine(line); }

// ---- replies -----------------------------------------------------------------------------------

void clsSendMail::onReply(const Mail::Reply& reply) {
    // Sorts a reply by its first three characters, which cover SMTP codes as well as POP3's "+OK"
    // and "-ERR", the latter cut to "-ER". Success codes set the flag a step is waiting for, 211
    // and 214 are ignored, and a code without a branch is a failure.
    const QString code = QString::fromLatin1(reply.text.left(3)).toUpper();
    const QString text = QString::fromLatin1(reply.text);
    if (code == QLatin1String("220") || code == QLatin1String("221") || code == QLatin1String("251")) {
        m_reply = true;
    } else if (code == QLatin1String("250")) {
        m_reply = true;
        const QString lower = text.toLower();
        // The offer is looked for in the whole reply text, so it is found on whichever line of the
        // EHLO answer it stands.
        if (lower.contains(QLatin1String("auth")) && lower.contains(QLatin1String("login"))) m_loginOffered = true;
        // The first four characters are the code and its separator: "250-STARTTLS" leaves
        // "STARTTLS". The word has to fill the rest of the line.
        for (const QByteArray& l : reply.lines)
            if (l.mid(4).trimmed().toUpper() == "STARTTLS") m_tlsOffered = true;
    } else if (code == QLatin1String("235")) {
        m_loginAccepted = true;
    } else if (code == QLatin1String("334")) {
        QString prompt = text.mid(3).trimmed();
        prompt.remove(QStringLiteral("\r\n"));
        // The server's prompts come in base64 and tell which half of the login is wanted. With an
        // empty user name or password nothing is sent, and the wait for the login's acceptance
        // runs out.
        const QString decoded = DecodeBase64String(prompt).toLower();
        if (decoded.contains(QLatin1String("username"))) {
            if (!m_username.isEmpty()) sendLine(Mail::encodeBase64Line(m_username.toUtf8()));
        } else if (decoded.contains(QLatin1String("password"))) {
            if (!m_password.isEmpty()) sendLine(Mail::encodeBase64Line(m_password.toUtf8()));
        } else {
            // A lone "*" is the standard way to call off an SMTP login, used here for a prompt
            // that asks for neither.
            sendLine("*");
        }
    } else if (code == QLatin1String("354")) {
        m_data = true;
    } else if (code == QLatin1String("211") || code == QLatin1String("214")) {
    } else if (code == QLatin1String("+OK")) {
        // The POP3 login as steps: 0 greeting, 10 STLS sent, 11 encryption starting, 1 USER sent,
        // 2 PASS sent, 3 QUIT sent. The move from 11 to 1 is made by the encrypted signal, not by
        // a reply, so the login waits for the cipher.
        switch (m_pop3Step) {
        case 0:   // greeting: ask for encryption first
            m_pop3Step = 10;
            sendLine("STLS");
            break;
        case 10:
            m_pop3Step = 11;
            m_conn->startTls(m_pop3Host);
            break;
        case 1:
            m_pop3Step = 2;
            sendLine("PASS " + m_password.toUtf8());
            break;
        case 2:
            m_pop3Step = 3;
            sendLine("QUIT");
            break;
        case 3:
            // Set only after the answer to QUIT, so OpenConnection does not drop the socket before
            // the server has ended the session.
            m_pop3Done = true;
            m_pop3Step = 0;
            break;
        default: break;
        }
    } else if (code == QLatin1String("-ER") && m_pop3Step == 10 && Mail::allowPlainLogin()) {
        m_pop3Step = 1;   // no STLS here; plain logins are allowed by the user's setting
        sendLine("USER " + m_username.toUtf8());
    } else if (code == QLatin1String("-ER")) {
        // Remembered before the step is reset, because it decides the text: a refused STLS is
        // reported as a login withheld, other refusals with the server's own words.
        const bool stlsRefused = m_pop3Step == 10;
        m_pop3Done = false;
        m_pop3Step = 0;
        m_failed = true;
        AddError(stlsRefused ? kPlainLogin : text);
        ReportFailure();
    } else {
        // Refusals such as a 5xx code end up here with the server's text as the explanation, and
        // so do replies that were not expected.
        AddError(text);
        ReportFailure();
    }
}

void clsSendMail::onSendProgress(qint64 justSent, qint64 waiting) {
    m_bytesSent += justSent;
    // SendFileContents waits for this flag to learn that the socket has taken some data.
    m_chunkSent = true;
    int percent = 0;
    // 500 bytes sent of an estimated 2000 give 25. The estimate can be too low, hence the limit of
    // 100, and an estimate of 0 leaves the percentage at 0.
    if (m_sizeEstimate >= 1) percent = int(qMin<double>(100, std::nearbyint(float(m_bytesSent) / float(m_sizeEstimate) * 100)));
    // Small chunks often leave the rounded percentage unchanged, and then no signal is raised.
    if (percent != m_lastPercent) {
        m_lastPercent = percent;
        if (m_conn->isConnected()) emit Progress(percent);
    }
    m_bytesWaiting = waiting;
}

// ---- connection --------------------------------------------------------------------------------

bool clsSendMail::OpenConnection() {
    try {
        // An open connection is used as it is, which is how the messages after Connect skip the
        // greeting and login.
        if (m_conn->isConnected()) return true;
        // A half-open or failed socket is dropped, and events run so that its last signals arrive
        // before the flags are cleared below.
        if (!socketClosed()) {
            m_conn->abort();
            QCoreApplication::processEvents();
        }
        // Without a host the MX look-up supplies one, and the result is kept for later
        // connections.
        if (m_smtpHost.isEmpty()) m_smtpHost = MXQuery(QString());
        if (m_smtpHost.isEmpty()) {
            // The error is only left pending here; when Send is under way, its last step reports
            // it.
            AddError(kBadHost);
            return false;
        }
        // Tries one host up to m_connectRetry times, each with a wait of m_connectTimeout seconds.
        // With 6 tries of 60 seconds a silent host takes up to 360 seconds. A connection still
        // being made is not started again, only waited for once more, and a socket error ends the
        // tries through m_failed.
        auto attempts = [this](const QString& host, quint16 port) {
            for (int i = 0; i < m_connectRetry; ++i) {
                m_connected = false;
                // Catches a connection that was completed just after the previous wait had given
                // up.
                if (m_conn->isConnected()) {
                    m_connected = true;
                    return true;
                }
                if (socketClosed() || m_conn->state() == Mail::SmtpConnection::State::Error) {
                    if (!m_conn->connectToHost(host, port)) {
                        AddError(m_conn->errorString());
                        ReportFailure();
                        return false;
                    }
                }
                if (WaitForFlag(m_connected, m_connectTimeout, false)) return true;
                if (m_failed) return false;
                if (m_conn->state() == Mail::SmtpConnection::State::Error) {
                    m_conn->abort();
                    QCoreApplication::processEvents();
                }
            }
            return m_connected;
        };

        // Some servers take mail only from a client that has just logged in by POP3, so this
        // session is finished before the SMTP one begins.
        if (m_usePop) {
            status(QStringLiteral("Ligar ao servidor POP3  (") + m_pop3Host + QStringLiteral(")..."));
            m_failed = m_connected = m_pop3Done = false;
            m_pop3Step = 0;
            if (m_pop3Host.isEmpty()) {
                AddError(kBadPop);
                ReportFailure();
                return false;
            }
            // POP3 answers are read line by line. The mode has to go back to Smtp on every way out
            // of this block that follows, as the same socket object then talks to the SMTP server.
            m_conn->setReplyMode(Mail::ReplyReader::Line);
            attempts(m_pop3Host, pop3Port());
            if (m_failed) {
                m_conn->setReplyMode(Mail::ReplyReader::Smtp);
                return false;
            }
            WaitForFlag(m_pop3Done, m_connectTimeout, false);
            m_conn->abort();
            m_conn->setReplyMode(Mail::ReplyReader::Smtp);
            m_pop3Step = 0;
            QCoreApplication::processEvents();
            if (m_failed) return false;
            status(QStringLiteral("Autenticação do servidor POP3 com sucesso..."));
        }

        // The POP3 session used some of these flags. They are cleared before connecting, not
        // after, since the server's greeting can arrive before the wait for it starts.
        m_reply = m_data = m_loginOffered = m_loginAccepted = m_failed = m_connected = false;
        m_tlsOffered = m_tlsDone = false;
        if (!socketClosed()) {
            m_conn->abort();
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        status(QStringLiteral("A ligar ao servidor SMTP  (") + m_smtpHost + QStringLiteral(")..."));
        attempts(m_smtpHost, quint16(m_smtpPort));
        if (m_failed) return false;
        QCoreApplication::processEvents();
        const bool greeted = WaitForFlag(m_reply, m_connectTimeout, false);
        if (!m_conn->isConnected() || m_failed || !m_connected || !greeted) {
            // A failure already reported is not reported again; everything else that went wrong by
            // this point counts as a time-out.
            if (!m_failed) ReportTimeout();
            return false;
        }

        status(QStringLiteral("Inicializar as comunicações..."));
        // The server is greeted with the part of the sender's address after "@", or with all of
        // m_from when it has none.
        const int at = m_from.indexOf(QLatin1Char('@'));
        const QByteArray domain = Mail::singleByte(at >= 0 ? m_from.mid(at + 1) : m_from);
        m_reply = false;
        // Only EHLO makes a server list its extensions, and these are needed just for STARTTLS and
        // the login; without authentication the plain HELO does.
        sendLine((m_useAuth ? "EHLO " : "HELO ") + domain);
        if (!WaitForFlag(m_reply, m_connectTimeout, true)) return false;

        if (m_useAuth) {
            if (m_tlsOffered && !m_conn->isEncrypted()) {
                // m_reply is cleared before the line goes out. Left True from the EHLO answer, it
                // would end the wait before the server had agreed to encrypt.
                m_reply = false;
                sendLine("STARTTLS");
                if (!WaitForFlag(m_reply, m_connectTimeout, true)) return false;
                m_tlsDone = false;
                m_conn->startTls(m_smtpHost);
                if (!WaitForFlag(m_tlsDone, m_connectTimeout, false)) {
                    if (!m_failed) {
                        AddError(m_conn->errorString().isEmpty() ? kTimeout : m_conn->errorString());
                        ReportFailure();
                    }
                    return false;
                }
                // What a server offered before encryption no longer counts once it is on, so the
                // greeting is repeated and the login offer is learned anew.
                m_reply = m_loginOffered = false;
                sendLine("EHLO " + domain);
                if (!WaitForFlag(m_reply, m_connectTimeout, true)) return false;
            }
            // The offer is normally noted while the EHLO answer is handled, so this returns at
            // once. Otherwise it waits 5 seconds, and the message is then sent without a login.
            if (!WaitForFlag(m_loginOffered, 5, false)) {
                if (m_failed) return false;
                status(QStringLiteral("Login não suportado pelo servidor, continuando..."));
            } else if (!m_conn->isEncrypted() && !Mail::allowPlainLogin()) {
                AddError(kPlainLogin);
                ReportFailure();
                return false;
            } else {
                status(QStringLiteral("Enviar informação de Login..."));
                // The user name and password are not sent here: onReply gives them when the 334
                // prompts come, and code 235 sets m_loginAccepted.
                sendLine("AUTH LOGIN");
                if (!WaitForFlag(m_loginAccepted, 5, false)) {
                    status(QStringLiteral("Não foi aceite o Login no servidor!"));
                    m_failed = true;
                    return false;
                }
                status(QStringLiteral("Login com o servidor OK!"));
                if (m_failed) return false;
            }
        }
        return true;
    } catch (const VBA::Error& e) {
        status(QStringLiteral("Erro de conecção: ") + e.Description());
    } catch (const std::exception& e) {
        status(QStringLiteral("Erro de conecção: ") + QString::fromLocal8Bit(e.what()));
    }
    return false;
}

void clsSendMail::CloseConnection() {
    if (!socketClosed()) status(QStringLiteral("Fechar a ligação..."));
    if (m_conn->isConnected()) {
        // The server has 2 seconds to answer. The result of the wait is not used, since the socket
        // is closed either way.
        m_reply = false;
        sendLine("QUIT");
        const bool failed = m_failed;
        m_failed = false;   // the QUIT's own wait runs even after a failure
        WaitForFlag(m_reply, 2, false);
        // The earlier failure is put back, and one that happened during the wait is kept too, so
        // the caller still sees it.
        m_failed = failed || m_failed;
    }
    m_conn->close();
    m_conn->abort();
    m_connected = false;
    QCoreApplication::processEvents();
}

bool clsSendMail::Connect() {
    // Tells runSend to leave the connection open after a message; Disconnect takes that back. The
    // messages of a group rely on it.
    m_keepOpen = true;
    m_failed = false;
    return OpenConnection();
}

void clsSendMail::Disconnect() {
    m_keepOpen = false;
    CloseConnection();
}

// ---- Send --------------------------------------------------------------------------------------

void clsSendMail::Send() {
    // Runs runSend and makes sure that a failed message raises SendFailed once, whichever way it
    // failed. m_inSend and m_sendReported let ReportFailure count, so both are set before anything
    // can fail.
    m_inSend = true;
    m_handlerThrew = false;
    m_sendReported = false;
    bool ok = false;
    try {
        ok = runSend();
    } catch (const VBA::Error& e) {
        AddError(e.Description());
        ReportFailure();
    } catch (const std::exception& e) {
        AddError(QString::fromLocal8Bit(e.what()));
        ReportFailure();
    }
    // Covers steps that answered False without reporting, such as a wait cut short or a handler
    // that threw. With no pending error the last status text explains the failure.
    if (!ok && !m_sendReported) {
        if (m_pending.isEmpty()) AddError(m_lastStatus);
        ReportFailure();
    }
    // The mark is read and cleared in one step. The close waits until here because handlerThrew
    // runs inside the socket's own signal.
    if (std::exchange(m_handlerThrew, false) && !socketClosed()) CloseConnection();
    m_inSend = false;
}

bool clsSendMail::runSend() {
    // The checks add to the errors the setters have already left, so one explanation names all of
    // them. Nothing has been sent at this point.
    if (m_from.isEmpty()) AddError(kBadFrom);
    if (m_asHtml && m_encodeType == 1) AddError(QStringLiteral("Envio em formato HTML requer MIME encoding"));
    // To, Cc and Bcc count together against the limit: 60, 30 and 20 addresses make 110, too many
    // for a limit of 100.
    const qsizetype total = m_recipient.size() + m_cc.size() + m_bcc.size();
    if (total == 0) AddError(QStringLiteral("O endereço de email do destinatario não foi indicado!"));
    if (total > m_maxRecipients) AddError(QStringLiteral("Demasiados destinatarios"));
    // Addresses that could change a command never reach the wire, whatever the checks said.
    if (unsafeAddress(m_from)) AddError(kBadFrom);
    for (const QString& a : m_recipient) if (unsafeAddress(a)) AddError(kBadTo);
    for (const QString& a : m_cc) if (unsafeAddress(a)) AddError(kBadCc);
    for (const QString& a : m_bcc) if (unsafeAddress(a)) AddError(kBadBcc);
    // The name list is made as long as the address list. Three addresses with one name get two
    // empty names; surplus names are cut off.
    if (!m_recipient.isEmpty()) {
        while (m_recipientName.size() < m_recipient.size()) m_recipientName << QString();
        m_recipientName = m_recipientName.mid(0, m_recipient.size());
    }
    if (!m_cc.isEmpty()) {
        while (m_ccName.size() < m_cc.size()) m_ccName << QString();
        m_ccName = m_ccName.mid(0, m_cc.size());
    }
    if (!m_pending.isEmpty()) {
        ReportFailure();
        return false;
    }

    // Parts are needed only for MIME with attachments; a MIME message without any is sent as a
    // single body.
    m_multipart = m_encodeType == 0 && !m_attachments.isEmpty();
    m_related = false;
    // The marks of an earlier Send are taken off first, as the text may have changed since and no
    // longer show the picture.
    for (AttachmentRec& a : m_attachments) a.picture = false;
    if (!m_attachments.isEmpty() && m_asHtml) m_related = EmbedPictureReferences();
    // Taken after the picture references are rewritten, because "cid:" lengthens the text.
    m_sizeEstimate = EstimateMessageSize();
    m_failed = false;

    if (!m_conn->isConnected() && !OpenConnection()) {
        status(QStringLiteral("Não foi possivel ligar ao servidor... "));
        return false;
    }

    // Counting starts after the login, so the bytes of connecting do not enter the percentage.
    m_bytesSent = 0;
    status(QStringLiteral("Enviar informação do emissor... "));
    m_reply = false;
    sendLine("MAIL FROM: <" + Mail::singleByte(m_from) + ">");
    if (!WaitForFlag(m_reply, m_messageTimeout, true) || m_failed) return false;

    status(QStringLiteral("Enviar informação do receptor..."));
    QStringList to, cc;
    // One refused recipient stops the whole message: a refusal goes through onReply to
    // ReportFailure, and the wait or the m_failed test then answers False.
    const auto rcpt = [this](const QString& address) {
        m_reply = false;
        sendLine("RCPT TO: <" + Mail::singleByte(address) + ">");
        return WaitForFlag(m_reply, m_messageTimeout, true) && !m_failed;
    };
    for (qsizetype i = 0; i < m_recipient.size(); ++i) {
        if (!rcpt(m_recipient[i])) return false;
        to << addressValue(m_recipient[i], m_recipientName.value(i));
    }
    for (qsizetype i = 0; i < m_cc.size(); ++i) {
        if (!rcpt(m_cc[i])) return false;
        cc << addressValue(m_cc[i], m_ccName.value(i));
    }
    // Blind copies are named to the server only and are not collected for a header, so the other
    // recipients do not see them.
    for (const QString& a : m_bcc)
        if (!rcpt(a)) return false;
    // The tab after the line break marks a continuation line, so a long list of recipients remains
    // one header.
    m_toValue = to.join(QStringLiteral(", \r\n\t"));
    m_ccValue = cc.join(QStringLiteral(", \r\n\t"));

    status(QStringLiteral("Enviar mensagem..."));
    // DATA has a flag of its own, because its go-ahead, code 354, does not mean that the message
    // was accepted.
    m_data = false;
    sendLine("DATA");
    if (!WaitForFlag(m_data, m_messageTimeout, true) || m_failed) return false;

    m_reply = false;
    if (!writeContent() || m_failed) return false;

    // Cleared again right before the end of the data, so that only the server's verdict on the
    // full message can set it.
    m_reply = false;
    m_conn->endData();
    if (!WaitForFlag(m_reply, m_messageTimeout, true)) return false;

    // The estimate rarely meets the real size exactly, so the last step to 100 is made here.
    emit Progress(100);
    status(QStringLiteral("Envio completo..."));
    if (!m_keepOpen) CloseConnection();
    emit SendSuccesful();
    return true;
}

// ---- composition -------------------------------------------------------------------------------

QString clsSendMail::addressValue(const QString& address, const QString& name) const {
    // Without a name the address itself is shown in quotes before the bracketed address. The name
    // is made one line before it is encoded.
    const QString n = flat(name);
    return (n.isEmpty() ? QLatin1Char('"') + address + QLatin1Char('"') : Mail::encodeHeaderText(n, true)) + QStringLiteral(" <") + address +
           QLatin1Char('>');
}

// Where the message text goes: the open connection, or nowhere with "Socket not Open" in `error`.
Mail::PartWriter::Sink clsSendMail::socketSink(QString& error) {
    // The error text is captured by reference and written later, during output. The caller's
    // string must outlive the writer, so both callers declare it first.
    return [this, &error](const QByteArray& bytes) {
        if (!m_conn->isConnected()) {
            error = QStringLiteral("Socket not Open");
            return false;
        }
        m_conn->writeData(bytes);
        return true;
    };
}

bool clsSendMail::writeContent() {
    m_conn->beginData();
    QString sinkError;
    Mail::PartWriter w(socketSink(sinkError));
    // m_encodeType 0 means MIME; other values send plain text with uuencoded attachments and
    // without the headers below.
    const bool mime = m_encodeType == 0;
    const QString fromName = flat(m_fromDisplayName).trimmed();
    m_fromValue = (fromName.isEmpty() ? QLatin1Char('"') + m_from + QLatin1Char('"') : Mail::encodeHeaderText(fromName, true)) +
                  QStringLiteral(" <") + m_from + QLatin1Char('>');
    QString host = modMXQuery::HostNameOfAddress(m_conn->localAddress().toString());
    // When the local address has no name, the connection's host stands in, so that the Message-ID
    // has a right-hand side.
    if (host.isEmpty()) host = m_conn->host();
    w.line(QStringLiteral("Message-ID: <") + Mail::makeMessageId(host) + QLatin1Char('>'));
    w.line(QStringLiteral("From: ") + m_fromValue);
    w.line(QStringLiteral("To: ") + m_toValue);
    if (!m_ccValue.isEmpty()) w.line(QStringLiteral("Cc: ") + m_ccValue);
    w.line(QStringLiteral("Subject: ") + Mail::encodeHeaderText(flat(m_subject), false));
    if (!m_replyTo.isEmpty()) w.line(QStringLiteral("Reply-to: <") + flat(m_replyTo) + QLatin1Char('>'));
    const QDateTime now = Mail::now();
    w.line(QStringLiteral("Date: ") + Mail::formatMessageDate(now));
    if (mime) {
        m_boundary = Mail::makeBoundary(now);
        w.line(QByteArray("MIME-Version: 1.0"));
        // Priority 3 is the normal one and needs no header.
        if (m_priority != 3) {
            w.line(QStringLiteral("X-Priority: ") + QString::number(m_priority));
            w.line(QStringLiteral("X-MSMail-Priority: ") + m_priorityText);
        }
        if (m_receipt) w.line(QStringLiteral("Disposition-Notification-To: ") + m_fromValue);
        if (m_multipart) {
            w.line(m_related ? QByteArray("Content-Type: multipart/related;") : QByteArray("Content-Type: multipart/mixed;"));
            // The extra line break here gives the empty line that ends the message headers; the
            // sentence after it is shown only by readers that do not know MIME.
            w.line(QStringLiteral("\tboundary=\"") + m_boundary + QStringLiteral("\"\r\n"));
            w.line(QByteArray("This is a multi-part message in MIME format.\r\n"));
            w.boundary(m_boundary);
        }
        // In a multipart message these are the headers of the first part; otherwise they belong to
        // the message itself.
        w.line(m_asHtml ? QByteArray("Content-Type: text/html;") : QByteArray("Content-Type: text/plain;"));
        w.line(QByteArray("\tcharset=\"iso-8859-1\""));
        w.line(QByteArray("Content-Transfer-Encoding: ") + (m_eightBit ? "8bit" : "7bit"));
        if (m_asHtml && !m_contentBase.isEmpty()) w.line(QStringLiteral("Content-Base: \"") + m_contentBase + QLatin1Char('"'));
    }
    // The empty line parts the headers from the text. Without it the first lines of the text would
    // be read as headers.
    w.line();
    w.line(m_wireMessage);
    if (!m_attachments.isEmpty()) w.line();
    // The writer is asked once for the whole run of lines above. The socket's text, if there is
    // one, explains the failure better than the writer's own.
    if (!w.ok()) {
        AddError(sinkError.isEmpty() ? w.errorString() : sinkError);
        ReportFailure();
        return false;
    }
    for (const AttachmentRec& a : m_attachments) {
        status((a.picture && m_related ? QStringLiteral("Enviar ficheiro incluido na mensagem, ") : QStringLiteral("Enviar ficheiro em Attachment, ")) +
               a.name + QStringLiteral("..."));
        if (mime) {
            w.boundary(m_boundary);
            // Only a picture that the HTML refers to gets a content id, its own file name, which
            // is what the "cid:" references point to.
            w.attachmentHeaders(a.name, GetContentType(a.name, QStringLiteral("application/octet-stream")),
                                a.picture && m_related ? a.name : QString());
            if (!w.ok() || !SendFileContents(a, 0)) return false;
            m_conn->writeData("\r\n");
        } else {
            // The classic frame for uuencoded data: a begin line with mode 600 and the name, then
            // an end line.
            w.line(QStringLiteral("begin 600 ") + a.name);
            if (!w.ok() || !SendFileContents(a, 1)) return false;
            w.line(QByteArray("end"));
        }
        // pace: no more than about 4096 bytes wait in the socket before the next file
        QElapsedTimer idle;
        idle.start();
        qint64 waiting = m_conn->bytesToWrite();
        while (m_conn->bytesToWrite() > 4096 && !m_failed) {
            // The clock restarts whenever the amount waiting changes, so a slow line may take as
            // long as it needs and only a standstill of m_messageTimeout seconds is a failure.
            if (m_conn->bytesToWrite() != waiting) {
                waiting = m_conn->bytesToWrite();
                idle.restart();
            }
            if (idle.elapsed() >= qint64(m_messageTimeout) * 1000) {
                ReportTimeout();
                return false;
            }
            letEventsRun();
        }
        if (m_failed) return false;
    }
    // The closing boundary ends the last part, and only a multipart message has opened one.
    if (mime && m_multipart) w.boundary(m_boundary, true);
    if (!w.ok()) {
        AddError(sinkError.isEmpty() ? w.errorString() : sinkError);
        ReportFailure();
        return false;
    }
    return true;
}

bool clsSendMail::SendFileContents(const AttachmentRec& a, int mode) {
    auto failWith = [this](const QString& text) {
        AddError(text);
        ReportFailure();
        m_failed = true;
        return false;
    };
    // Tested before opening, since a directory or a device has no fixed content that could be read
    // to an end.
    if (!VBA::isRegularFile(a.path)) return failWith(QStringLiteral("%1: not a regular file").arg(a.path));
    QFile f(a.path);
    if (!f.open(QIODevice::ReadOnly)) return failWith(f.errorString());
    QString sinkError;
    Mail::PartWriter w(socketSink(sinkError));
    bool ok;
    if (mode == 0) {
        m_chunkSent = false;
        // After a chunk the callback waits up to 2 seconds for onSendProgress to say that data has
        // left, which keeps a large file from piling up in memory. Silence alone does not stop the
        // file; m_failed does.
        ok = w.base64(f, [this] {
            WaitForFlag(m_chunkSent, 2, false);
            m_chunkSent = false;
            return !m_failed;
        });
    } else {
        ok = w.uu(f, [this] {
            QCoreApplication::processEvents();
            return !m_failed;
        });
    }
    // A failure noticed here was reported where it happened, so failWith is used only for read and
    // write errors.
    if (m_failed) return false;
    if (!ok) return failWith(sinkError.isEmpty() ? w.errorString() : sinkError);
    return true;
}

// Builds one of the two forms of the text. With stuff a leading "." is doubled and the text's own
// kind of line break is kept; without it all breaks become CR LF. setMessage stores both, and
// writeContent sends the second.
QString clsSendMail::PrepareMessageText(const QString& text, bool stuff) const {
    if (text.isEmpty()) return text;
    QString sep;
    QStringList lines;
    if (stuff) {
        sep = text.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : text.contains(QLatin1Char('\r')) ? QStringLiteral("\r") : QString();
        lines = sep.isEmpty() ? QStringList{text} : text.split(sep);
    } else {
        QString t = text;
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        sep = QStringLiteral("\r\n");
        lines = t.split(QLatin1Char('\n'));
    }
    const QString cutSep = sep.isEmpty() ? QStringLiteral("\r\n") : sep;
    QStringList out;
    for (QString line : lines) {
        if (stuff && line.startsWith(QLatin1Char('.'))) line.prepend(QLatin1Char('.'));
        QString done;
        // SMTP allows 998 characters in a line, so longer ones are cut after the last blank that
        // fits, or at 998 when there is none. A line of 2000 without blanks becomes 998, 998 and
        // 4. At least one character is taken per turn, so the loop ends.
        while (line.size() > 998) {
            qsizetype blank = line.lastIndexOf(QLatin1Char(' '), 997);
            const qsizetype take = blank >= 0 ? blank + 1 : 998;
            done += line.left(take) + cutSep;
            line = line.mid(take);
        }
        out << done + line;
    }
    return out.join(sep);
}

bool clsSendMail::EmbedPictureReferences() {
    bool related = false;
    // Both forms of the message are rewritten so that they stay alike, but the attachments are
    // marked from the first one only.
    auto rewrite = [&](QString& msg, bool mark) {
        for (AttachmentRec& a : m_attachments) {
            const QString& n = a.name;
            if (n.isEmpty()) continue;
            qsizetype start = 0;
            while (true) {
                const qsizetype occ = msg.indexOf(n, start, Qt::CaseInsensitive);
                if (occ < 0) break;
                // A name counts only inside a tag and after a "="; a file name in the running text
                // is left as it is.
                const qsizetype lt = msg.lastIndexOf(QLatin1Char('<'), occ);
                const qsizetype gt = lt >= 0 ? msg.indexOf(QLatin1Char('>'), lt) : -1;
                const qsizetype eq = msg.lastIndexOf(QLatin1Char('='), occ);
                if (lt >= 0 && gt >= 0 && occ > lt && occ < gt && eq >= 0) {
                    const qsizetype quote = msg.indexOf(QLatin1Char('"'), eq);
                    // In <img src="logo.gif"> the quote is at 9 and the name at 10, so the result
                    // is <img src="cid:logo.gif">. Whatever stood between quote and name, such as
                    // a folder, goes. An attribute without quotes is cut at the "=".
                    const qsizetype cut = (quote >= 0 && quote < occ) ? quote : eq;
                    msg = msg.left(cut + 1) + QStringLiteral("cid:") + n + msg.mid(occ + n.size());
                    if (mark) a.picture = true;
                    related = true;
                    // The search goes on behind the new name, at 9 + 1 + 4 + 8 = 22 in that
                    // example. From the old place it would find the same name again and not end.
                    start = cut + 1 + 4 + n.size();
                } else {
                    start = occ + n.size();
                }
            }
        }
    };
    rewrite(m_message, true);
    rewrite(m_wireMessage, false);
    return related;
}

qint64 clsSendMail::EstimateMessageSize() const {
    // Adds up the expected bytes of commands, headers, text and attachments. The sum only serves
    // as the whole for the percentage in onSendProgress, so the constants need not be exact.
    qint64 n = m_from.size() + 93;
    if (m_useAuth) {
        n += 25 + m_from.size();
        // Base64 turns 3 bytes into 4 characters, hence the 4 / 3 for both halves of the login.
        if (!m_username.isEmpty()) n += (4 * m_username.size()) / 3;
        if (!m_password.isEmpty()) n += (4 * m_password.size()) / 3;
    }
    // An address counts twice, once for its command and once for its header. Two addresses of 10
    // characters give 35 and 41, the 6 being the separator between them.
    for (qsizetype i = 0; i < m_recipient.size(); ++i) n += 2 * m_recipient[i].size() + 15 + (i ? 6 : 0);
    for (const QString& s : m_recipientName) n += s.size() + 11;
    for (qsizetype i = 0; i < m_cc.size(); ++i) n += 2 * m_cc[i].size() + 15 + (i ? 6 : 0);
    for (const QString& s : m_ccName) n += s.size() + 11;
    // Counted once, because blind copies appear in no header.
    for (qsizetype i = 0; i < m_bcc.size(); ++i) n += m_bcc[i].size() + 15 + (i ? 6 : 0);
    if (!m_fromDisplayName.isEmpty()) n += m_fromDisplayName.size() + 3;
    n += m_from.size();
    if (!m_replyTo.isEmpty()) n += m_replyTo.size() + 14;
    n += m_subject.size() + m_message.size();
    if (m_encodeType == 0) {
        n += 64;
        if (!m_contentBase.isEmpty() && m_asHtml) n += m_contentBase.size() + 18;
        if (m_receipt) n += m_fromDisplayName.size() + 36 + m_from.size();
    }
    if (!m_attachments.isEmpty()) {
        const qint64 t = m_attachmentBytes, l = m_attachmentNameChars, k = m_attachments.size();
        // Encoded data grows by a third plus line ends: 5700 bytes give 7600 characters and 100
        // lines of 2 more for base64. Uuencoding has 45 bytes to a line and 3 more characters for
        // each.
        if (m_encodeType != 0) n += (4 * t) / 3 + (t / 45) * 3 + l + 20 * k;
        else n += (4 * t) / 3 + (t / 57) * 2 + 42 + 2 * l + 182 * k + 290;
    }
    return n;
}

QString clsSendMail::GetContentType(const QString& strFile, const QString& strDefault) { return Mail::contentTypeOf(strFile, strDefault); }
QString clsSendMail::DecodeBase64String(const QString& str2Decode) { return Mail::decodeBase64String(str2Decode); }

// ---- properties --------------------------------------------------------------------------------

QString clsSendMail::ReadSetting(const QString& key, const QString& dflt) const {
    try {
        return VBA::GetSetting(kApp, kSection, key, dflt);
    } catch (...) {   // an unreadable store reads as the default
        return dflt;
    }
}

void clsSendMail::WriteSetting(const QString& key, const QString& text) {
    // Without persistence a setter changes only this object and leaves the stored values of other
    // runs alone.
    if (!m_persistent) return;
    try {
        VBA::SaveSetting(kApp, kSection, key, text);
    } catch (...) {}   // a store that cannot be written keeps its old values; the object goes on
}

void clsSendMail::loadSettings() {
    // Read first, because it decides whether the other stored values are used at all. No password
    // is among them.
    m_persistent = storedBool(ReadSetting(QStringLiteral("PersistentSettings"), QStringLiteral("0"))) ? 1 : 0;
    if (m_persistent) {
        m_from = ReadSetting(QStringLiteral("From"), {});
        m_fromDisplayName = ReadSetting(QStringLiteral("FromDisplayName"), {});
        m_pop3Host = ReadSetting(QStringLiteral("Pop3Host"), {});
        m_smtpHost = ReadSetting(QStringLiteral("RemoteHost"), {});
        m_username = ReadSetting(QStringLiteral("Username"), {});
        // The ranges for port, connect time-out and retries match those of the setters, so a
        // stored number outside them gives the default.
        m_smtpPort = storedNumber(ReadSetting(QStringLiteral("RemotePort"), QStringLiteral("25")), 25, 1, 65535);
        m_hostValidation = storedNumber(ReadSetting(QStringLiteral("SMTPHostValidation"), QStringLiteral("3")), 3, INT_MIN, INT_MAX);
        m_addressValidation = storedNumber(ReadSetting(QStringLiteral("EmailValidation"), QStringLiteral("1")), 1, INT_MIN, INT_MAX);
        m_connectTimeout = storedNumber(ReadSetting(QStringLiteral("ConnectTimeout"), QStringLiteral("60")), 60, 1, 120);
        // The lower limit is -INT_MAX and not INT_MIN, because the absolute value of INT_MIN does
        // not fit in an int.
        m_messageTimeout = std::abs(storedNumber(ReadSetting(QStringLiteral("MessageTimeout"), QStringLiteral("120")), 120, -INT_MAX, INT_MAX));
        m_connectRetry = storedNumber(ReadSetting(QStringLiteral("ConnectRetry"), QStringLiteral("6")), 6, 1, 20);
        m_encodeType = storedNumber(ReadSetting(QStringLiteral("EncodeType"), QStringLiteral("0")), 0, INT_MIN, INT_MAX);
        m_useAuth = storedBool(ReadSetting(QStringLiteral("UseAuthentication"), QStringLiteral("0")));
        m_usePop = storedBool(ReadSetting(QStringLiteral("UsePopAuthentication"), QStringLiteral("0")));
        m_maxRecipients = std::abs(storedNumber(ReadSetting(QStringLiteral("MaxRecipients"), QStringLiteral("100")), 100, -INT_MAX, INT_MAX));
    }
    // Applies without stored settings too; a limit of 0 would refuse every message.
    if (m_maxRecipients < 1) m_maxRecipients = 100;
}

QStringList clsSendMail::CleanList(const QStringList& list) {
    QStringList out;
    for (QString s : list) {
        // Empty entries are kept, so that a name and its address still have the same place in
        // their lists.
        s = s.trimmed();
        s.remove(QStringLiteral("\r\n"));
        s.remove(QLatin1Char('\t'));
        out << s;
    }
    return out;
}

void clsSendMail::ValidateAddressList(const QString& value, const QString& message) {
    // The old complaint goes first, so setting a good value after a bad one makes the message
    // sendable again.
    ClearError(message);
    // This test does not depend on the validation mode. Outer blanks and tabs are taken off
    // beforehand because the stored value loses them as well.
    if (unsafeAddress(value.trimmed().remove(QLatin1Char('\t')))) {
        AddError(message);
        return;
    }
    if (m_addressValidation != 1 || value.isEmpty()) return;
    // A delimiter at the end makes an empty last piece, which is no valid address, so the whole
    // list is refused.
    const QStringList pieces = m_delimiter.isEmpty() ? QStringList{value} : value.split(m_delimiter);
    for (const QString& p : pieces)
        if (!IsValidEmailAddress(p).toBool()) {
            AddError(message);
            return;
        }
}

namespace {
QStringList splitList(const QString& value, const QString& delimiter) {
    // Splitting an empty text would give one empty entry, and runSend would count it as a
    // recipient.
    if (value.isEmpty()) return {};
    return delimiter.isEmpty() ? QStringList{value} : value.split(delimiter);
}
} // namespace

void clsSendMail::setFrom(const QString& NewValue) {
    m_from = NewValue.trimmed();
    ValidateAddressList(NewValue.trimmed(), kBadFrom);
    WriteSetting(QStringLiteral("From"), NewValue);
}
void clsSendMail::setFromDisplayName(const QString& NewValue) {
    m_fromDisplayName = NewValue.trimmed();
    WriteSetting(QStringLiteral("FromDisplayName"), NewValue);
}
void clsSendMail::setRecipient(const QString& NewValue) {
    // The delimiter in force at this moment splits the list, so it has to be set before the
    // addresses and names.
    m_recipient = CleanList(splitList(NewValue, m_delimiter));
    ValidateAddressList(NewValue, kBadTo);
}
void clsSendMail::setCcRecipient(const QString& NewValue) {
    m_cc = CleanList(splitList(NewValue, m_delimiter));
    ValidateAddressList(NewValue, kBadCc);
}
void clsSendMail::setBccRecipient(const QString& NewValue) {
    m_bcc = CleanList(splitList(NewValue, m_delimiter));
    ValidateAddressList(NewValue, kBadBcc);
}
void clsSendMail::setRecipientDisplayName(const QString& NewValue) { m_recipientName = CleanList(splitList(NewValue, m_delimiter)); }
void clsSendMail::setCcDisplayName(const QString& NewValue) { m_ccName = CleanList(splitList(NewValue, m_delimiter)); }

void clsSendMail::setMessage(const QString& NewValue) {
    m_message = PrepareMessageText(NewValue, true);
    m_wireMessage = PrepareMessageText(NewValue, false);
    // The text takes the way to single bytes and back before the test, so the decision between
    // 7bit and 8bit rests on the characters as they can be sent.
    m_eightBit = Mail::needsEightBit(Mail::fromSingleByte(Mail::singleByte(m_message)));
}

QString clsSendMail::Attachment() const {
    QStringList paths;
    for (const AttachmentRec& a : m_attachments) paths << a.path;
    return paths.join(m_delimiter);
}

void clsSendMail::setAttachment(const QString& NewValue) {
    m_attachments.clear();
    m_attachmentBytes = m_attachmentNameChars = 0;
    ClearError(kNoFile);
    // All paths are entered before any is checked, so Attachment gives back the full list even
    // when a file is absent.
    for (const QString& p : splitList(NewValue, m_delimiter)) m_attachments.append({p, {}, false});
    for (AttachmentRec& a : m_attachments) {
        const QFileInfo info(a.path);
        if (!VBA::isRegularFile(a.path)) {
            AddError(kNoFile);
            // Later files keep an empty name and no size; the pending error stops runSend before
            // either is used.
            break;
        }
        // the name after the last separator; stored paths may use "\"
        QString name = a.path;
        name = name.mid(qMax(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/'))) + 1);
        a.name = name;
        m_attachmentBytes += info.size();
        m_attachmentNameChars += name.size();
    }
}

void clsSendMail::setContentBase(const QString& NewValue) {
    if (NewValue.isEmpty()) {
        m_contentBase.clear();
        return;
    }
    QString v = NewValue;
    // Brings the value to the form of a web folder: forward slashes, a scheme in front when it has
    // none, and a slash at the end. An empty value has already left above and means no header.
    v.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!v.contains(QLatin1String("http://"), Qt::CaseInsensitive)) v.prepend(QStringLiteral("http://"));
    if (!v.endsWith(QLatin1Char('/'))) v += QLatin1Char('/');
    m_contentBase = v;
}

void clsSendMail::setPriority(int NewValue) {
    m_priority = NewValue;
    // Other numbers change m_priority but leave the text of the last known one.
    if (NewValue == 1) m_priorityText = QStringLiteral("High");
    else if (NewValue == 3) m_priorityText = QStringLiteral("Normal");
    else if (NewValue == 5) m_priorityText = QStringLiteral("Low");
}

void clsSendMail::setEncodeType(int NewValue) {
    m_encodeType = NewValue;
    WriteSetting(QStringLiteral("EncodeType"), QString::number(NewValue));
}

// Checks a host by the current mode and stores it, in memory and in the settings, only if it
// passes; a refused host leaves the old one in place. The value is a copy because Ping and
// GetIPAddress change their argument and because the caller may pass the very string that is to be
// replaced.
bool clsSendMail::hostRule(QString value, const QString& message, const QString& key, QString& stored) {
    value.remove(QChar(0));
    bool valid = true;
    // An empty host passes in any mode, which is how a host is taken away.
    if (!value.isEmpty()) {
        switch (m_hostValidation) {
        case 1: valid = IsValidHostName(value); break;
        case 2: {
            QString rtt, size;
            bool match = false;
            // Ping writes the address that answered into value, so in this mode the numeric
            // address is stored in place of the name.
            valid = Ping(value, rtt, size, match);
            break;
        }
        // Accepts a host that has an IPv4 address; GetIPAddress trims the name on the way, and the
        // trimmed form is stored.
        case 3: valid = !GetIPAddress(value).isEmpty(); break;
        default: break;
        }
    }
    if (!valid) {
        AddError(message);
        return false;
    }
    WriteSetting(key, value);
    ClearError(message);
    stored = value;
    return true;
}

void clsSendMail::setSMTPHost(const QString& NewValue) { hostRule(NewValue, kBadHost, QStringLiteral("RemoteHost"), m_smtpHost); }
void clsSendMail::setPOP3Host(const QString& NewValue) { hostRule(NewValue, kBadPop, QStringLiteral("Pop3Host"), m_pop3Host); }

void clsSendMail::setSMTPPort(int NewValue) {
    if (NewValue >= 1 && NewValue <= 65535) {
        m_smtpPort = NewValue;
        WriteSetting(QStringLiteral("RemotePort"), QString::number(NewValue));
        ClearError(kBadPort);
    } else {
        AddError(kBadPort);
    }
}
void clsSendMail::setUseAuthentication(bool NewValue) {
    m_useAuth = NewValue;
    WriteSetting(QStringLiteral("UseAuthentication"), boolText(NewValue));
}
void clsSendMail::setUsePopAuthentication(bool NewValue) {
    m_usePop = NewValue;
    WriteSetting(QStringLiteral("UsePopAuthentication"), boolText(NewValue));
}
void clsSendMail::setUsername(const QString& NewValue) {
    m_username = NewValue;
    WriteSetting(QStringLiteral("Username"), NewValue);
}
void clsSendMail::setConnectTimeout(int NewValue) {
    // A number outside 1 to 120 leaves the time-out in use unchanged. It is still written to the
    // settings, where loadSettings reads it as the default of 60.
    if (NewValue >= 1 && NewValue <= 120) m_connectTimeout = NewValue;
    WriteSetting(QStringLiteral("ConnectTimeout"), QString::number(NewValue));
}
void clsSendMail::setConnectRetry(int NewValue) {
    if (NewValue >= 1 && NewValue <= 20) m_connectRetry = NewValue;
    WriteSetting(QStringLiteral("ConnectRetry"), QString::number(NewValue));
}
void clsSendMail::setMessageTimeout(int NewValue) {
    m_messageTimeout = std::abs(NewValue);
    WriteSetting(QStringLiteral("MessageTimeout"), QString::number(NewValue));
}
void clsSendMail::setMaxRecipients(int NewValue) {
    m_maxRecipients = std::abs(NewValue);
    WriteSetting(QStringLiteral("MaxRecipients"), QString::number(m_maxRecipients));
}
void clsSendMail::setSMTPHostValidation(int NewValue) {
    m_hostValidation = NewValue;
    WriteSetting(QStringLiteral("SMTPHostValidation"), QString::number(NewValue));
    // The host already held is checked again under the new mode. If it fails, it stays but leaves
    // an error pending, which stops the next Send.
    if (!m_smtpHost.isEmpty()) setSMTPHost(m_smtpHost);
}
void clsSendMail::setEmailAddressValidation(int NewValue) {
    m_addressValidation = NewValue;
    WriteSetting(QStringLiteral("EmailValidation"), QString::number(NewValue));
}
void clsSendMail::setPersistentSettings(bool NewValue) {
    m_persistent = NewValue ? 1 : 0;
    // written either way, so that turning it off is kept too
    try {
        VBA::SaveSetting(kApp, kSection, QStringLiteral("PersistentSettings"), boolText(NewValue));
    } catch (...) {}   // a store that cannot be written keeps its old value; the object goes on
}

// ---- checks and look-ups -----------------------------------------------------------------------

bool clsSendMail::IsDottedIP(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    // Four numeric parts are needed, the first from 0 to 239 and the others to 255: a first part
    // of 240 fails, while a last part of 255 passes. Blanks around a part are ignored.
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const double v = parts[i].trimmed().toDouble(&ok);
        if (!ok || parts[i].trimmed().isEmpty() || v < 0 || v > (i == 0 ? 239 : 255)) return false;
    }
    return true;
}

bool clsSendMail::IsValidHostName(const QString& text) const {
    const QString t = text.trimmed().toUpper();
    if (t.isEmpty()) return false;
    // Numeric addresses are settled first, as their last part is a number and would fail the tests
    // for a domain ending.
    if (IsDottedIP(t)) return true;
    const QStringList labels = t.split(QLatin1Char('.'));
    // A single word such as "localhost" is refused here; a host name needs at least one dot.
    if (labels.size() < 2) return false;
    const QString last = labels.last();
    if (last.isEmpty()) return false;   // "" occurs in any text, yet names no domain
    if (kDomains.contains(last)) return true;
    // newer top-level domains: 2 to 63 letters
    static const QRegularExpression letters(QStringLiteral("^[A-Z]{2,63}$"));
    return letters.match(last).hasMatch();
}

QVariant clsSendMail::IsValidEmailAddress(const QString& AddressString) {
    if (unsafeAddress(AddressString)) return false;
    const QStringList parts = AddressString.split(QLatin1Char('@'));
    // Exactly one "@" is allowed, which gives two parts. The second is judged like a host name, so
    // a numeric address passes there too.
    if (parts.size() != 2 || parts[0].trimmed().isEmpty()) return false;   // a mailbox needs its name
    return IsValidHostName(parts[1]);
}

QString clsSendMail::GetIPHost() { return QHostInfo::localHostName(); }

QString clsSendMail::GetIPAddress(QString& sHostName) {
    // The argument is changed for the caller: an empty name becomes that of this machine, and
    // blanks at the ends go.
    if (sHostName.isEmpty()) sHostName = GetIPHost();
    sHostName = sHostName.trimmed();
    const QList<QHostAddress> all = Net::Resolver::lookUp(sHostName);
    // The first IPv4 address wins. A host with IPv6 addresses only gives an empty text, the same
    // as an unknown one.
    for (const QHostAddress& a : all)
        if (a.protocol() == QAbstractSocket::IPv4Protocol) return a.toString();
    return {};
}

bool clsSendMail::Ping(QString& Address, QString& RoundTripTime, QString& DataSize, bool& DataMatch) {
    try {
        // A name is looked up first; when that fails the answer is False and the time, size and
        // match arguments keep their values.
        QString address = IsDottedIP(Address) ? Address : GetIPAddress(Address);
        if (address.isEmpty()) return false;
        QByteArray payload;
        for (int i = 0; i < 32; ++i) payload.append(char(1 + Mail::randomBelow(255)));
        const Net::EchoReply r = Net::icmpEcho(QHostAddress(address.trimmed()), payload, 255);
        RoundTripTime = QString::number(r.ok ? r.roundTripMs : 0);
        Address = r.ok ? r.from.toString() : QStringLiteral("0.0.0.0");
        DataSize = QString::number(r.ok ? r.data.size() : 0) + QStringLiteral(" bytes");
        // Without an answer DataMatch keeps what the caller put in. It does not enter the result
        // either: a reply with other data still counts as an answer.
        if (r.ok) DataMatch = r.data.compare(payload, Qt::CaseInsensitive) == 0;
        // The answer has to come from the address that was asked, so an error sent back by a
        // router on the way does not count as the host.
        return r.ok && QHostAddress(Address).isEqual(QHostAddress(address.trimmed()));
    } catch (...) {   // any failure of the echo is a host that did not answer
        return false;
    }
}

QString clsSendMail::MXQuery(const QString& IPDomain) {
    const QString domain = IPDomain.trimmed();
    status(domain.isEmpty() ? QStringLiteral("Executar MX Query") : QStringLiteral("Executar MX Query, Domain: ") + domain);
    try {
        // An error of the look-up becomes a status text and an empty result, which OpenConnection
        // treats as having no host.
        return modMXQuery::ResolveMX(domain);
    } catch (const VBA::Error& e) {
        status(e.Description());
    }
    return {};
}

} // namespace vexCom
