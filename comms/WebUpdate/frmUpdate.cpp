/*
 * Downloads the installer over a socket, writing the HTTP request by hand, and shows the progress.
 * Iniciar clears the earlier run and connects, connected sends the request, and dataArrival splits
 * off the header and stores the body. A run ends in finished or failed, which both set
 * DownloadTerminado and emit Terminado; m_running keeps late signals from ending it twice. Two
 * timers draw the figures from the byte counters that dataArrival fills and Reset clears.
 * GetVersao stands apart from this: it blocks until the version file is fetched.
 */
#include "frmUpdate.h"
#include "Placement.h"
#include "AtomicFile.h"
#include "FitText.h"
#include "Format.h"
#include "Services.h"
#include "Twips.h"
#include "UpdateSupport.h"
#include "Variant.h"
#include "VbError.h"
#include <QCloseEvent>
#include <QFile>
#include <QGroupBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSslSocket>
#include <QTime>
#include <cmath>

namespace vex_Update {

namespace {

constexpr int kUpdateFormWidth = 5760, kUpdateFormHeight = 3240;   // client area, twips
// Bounds what m_header may gather when a reply never sends the blank line that ends its header.
constexpr qsizetype kMostHeaderBytes = 64 * 1024;
constexpr qint64 kMostVersionFileBytes = 1 << 20;

QRect updateTwips(int left, int top, int width, int height) {
    return QRect(Ui::twipsToPx(left), Ui::twipsToPx(top), Ui::twipsToPx(width), Ui::twipsToPx(height));
}

double secondsSinceMidnight() { return QTime::currentTime().msecsSinceStartOfDay() / 1000.0; }

// Wider numbers are kept whole, so 7 gives "07" and 100 gives "100".
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// A CR or LF inside the address would end the GET line and add lines to the request, so Iniciar
// refuses such an address.
bool holdsControl(const QString& s) {
    for (QChar c : s)
        if (c.unicode() < 32 || c.unicode() == 127) return true;
    return false;
}

} // namespace

ProgressPicture::ProgressPicture(QWidget* parent) : QWidget(parent) {}

void ProgressPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!image.isNull()) p.drawImage(0, 0, image);
}

// The new image is blank; the bar appears again only when UpdateProgress next draws it.
void ProgressPicture::resizeEvent(QResizeEvent*) {
    QImage next(size(), QImage::Format_RGB32);
    next.fill(Qt::white);
    image = next;
}

frmUpdate::frmUpdate(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmUpdate"));
    setWindowTitle(QStringLiteral("vex_Update - Actualização de Software"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(Ui::twipsToPx(kUpdateFormWidth), Ui::twipsToPx(kUpdateFormHeight));

    Frame1 = new QGroupBox(QStringLiteral("Download da actualização"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(updateTwips(120, 60, 5520, 2460));
    auto label = [this](const char* name, const QString& text, const QRect& at) {
        auto* l = new QLabel(text, Frame1);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(at);
        return l;
    };
    // Each row carries pointers to the label members, so the loop below both creates the labels
    // and fills the members. The tops run from 330 to 1650 twips in steps of 330, which leaves
    // room for the bar at 2010.
    struct Row { const char* caption; const char* value; const char* text; QLabel** captionLabel; QLabel** valueLabel; };
    const Row rows[] = {
        {"Label2", "lblSize", "Tamanho Ficheiro:", &Label2, &lblSize},
        {"Label3", "lblRecieve", "Bytes Recebidos:", &Label3, &lblRecieve},
        {"Label4", "lblSpeed", "Velocidade:", &Label4, &lblSpeed},
        {"Label5", "lblRemaining", "Tempo Restante:", &Label5, &lblRemaining},
        {"Label6", "lblElapsed", "Tempo Decorrido:", &Label6, &lblElapsed},
    };
    int top = 330;
    for (const Row& r : rows) {
        *r.captionLabel = label(r.caption, QString::fromUtf8(r.text), updateTwips(240, top, 1800, 255));
        *r.valueLabel = label(r.value, QString(), updateTwips(2160, top, 3120, 255));
        top += 330;
    }
    Picture1 = new ProgressPicture(Frame1);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(updateTwips(240, 2010, 5040, 300));

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setGeometry(updateTwips(120, 2700, 3600, 255));
    cmdDownload = new QPushButton(QStringLiteral("&Download"), this);
    cmdDownload->setObjectName(QStringLiteral("cmdDownload"));
    cmdDownload->setGeometry(updateTwips(4320, 2640, 1320, 435));

    tmrUpdateProgress = new QTimer(this);
    tmrUpdateProgress->setObjectName(QStringLiteral("tmrUpdateProgress"));
    // A tick every millisecond is affordable because tickProgress returns at once when no new
    // bytes have arrived.
    tmrUpdateProgress->setInterval(1);
    tmrTimeLeft = new QTimer(this);
    tmrTimeLeft->setObjectName(QStringLiteral("tmrTimeLeft"));
    tmrTimeLeft->setInterval(1000);
    // Started again on each arrival, so it fires only after stallTimeoutMs without data and then
    // fails the download.
    m_stall.setSingleShot(true);

    connect(cmdDownload, &QPushButton::clicked, this, [this] { Ui::Guard([&] { Iniciar(); }); });
    connect(tmrUpdateProgress, &QTimer::timeout, this, [this] { Ui::Guard([&] { tickProgress(); }); });
    connect(tmrTimeLeft, &QTimer::timeout, this, [this] { Ui::Guard([&] { tickTimeLeft(); }); });
    connect(&m_stall, &QTimer::timeout, this, [this] { Ui::Guard([&] { failed(); }); });
    // Both timers run for the window's whole life; their ticks do nothing while the byte counters
    // are zero.
    tmrUpdateProgress->start();
    tmrTimeLeft->start();

    Ui::FitTexts(this);
    Ui::CentreOnScreen(*this);
}

frmUpdate::~frmUpdate() { CloseSocket(); }

QByteArray frmUpdate::request(const QString& address, const QString& host, const QString& agent) {
    return (QStringLiteral("GET ") + address + QStringLiteral(" HTTP/1.0\r\nAccept: *.*, */*\r\nUser-Agent: ") + agent +
            QStringLiteral("\r\nReferer: ") + host + QStringLiteral("\r\n\r\n"))
        .toUtf8();
}

void frmUpdate::GetVersao(const QString& Pasta, const QString& Site, QString& FicheiroInstalador, QString& Versao) {
    QString folder = Pasta;
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString path = folder + QStringLiteral("versao.txt");
    // exists follows links and answers false for one whose target is gone, so links are tested
    // separately. Removing the file before the fetch means that a failed fetch leaves no older
    // version file behind.
    if (QFileInfo(path).isSymLink() || QFileInfo::exists(path)) QFile::remove(path);
    const QByteArray bytes = fetchUrl(Site, kMostVersionFileBytes);
    VBA::AtomicFile out(path);
    out.setReplaceLinks(true);
    if (!out.open() || out.device()->write(bytes) != bytes.size() || !out.commit())
        throw VBA::Error(75, QStringLiteral("vex_Update"), QStringLiteral("Path/File access error: ") + path);
    // The line is read from the bytes in memory, not from the file just written. The two results
    // are assigned last, so they stay untouched when any step raises.
    const VersionLine line = readVersionLine(firstLine(bytes));
    FicheiroInstalador = line.installer;
    Versao = line.version;
}

void frmUpdate::StartUpdate(const QString& strURL) {
    if (strURL.isEmpty()) return;
    m_request = strURL;
    m_received = 0;
    QString rest = strURL;
    if (const qsizetype at = rest.indexOf(QLatin1String("://")); at >= 0) rest = rest.mid(at + 3);
    if (rest.contains(QLatin1Char('/'))) {
        m_hostText = rest.left(rest.indexOf(QLatin1Char('/')));
        m_fileName = rest.mid(rest.lastIndexOf(QLatin1Char('/')) + 1);
    } else {
        m_hostText = rest;
    }
    const Target t = targetOf(strURL);
    m_scheme = t.scheme;
    m_host = t.valid ? t.host : QString();
    m_port = t.port;
}

void frmUpdate::Iniciar() {
    DownloadTerminado = false;
    m_complete = false;
    m_status = 0;
    CloseSocket();
    m_file.reset();
    StartUpdate(FicheiroATrazer);
    if (QFileInfo(FicheiroDestino).isSymLink() || QFileInfo::exists(FicheiroDestino)) QFile::remove(FicheiroDestino);
    lblStatus->hide();
    // Must be set before the first check below: failed does nothing while this is false, so an
    // early failure would emit no Terminado and leave Update waiting.
    m_running = true;

    if (m_host.isEmpty() || holdsControl(FicheiroATrazer)) return failed();
    const QHostAddress address = reachableAddress(m_host, nullptr);
    if (address.isNull()) return failed();
    m_file = std::make_unique<VBA::AtomicFile>(FicheiroDestino);
    m_file->setReplaceLinks(true);
    if (!m_file->open()) return failed();

    m_socket = std::make_unique<QSslSocket>();
    QSslSocket* socket = m_socket.get();
    connect(socket, &QSslSocket::readyRead, this, [this] { Ui::Guard([&] { dataArrival(); }); });
    // A broken connection can raise both an error and a disconnect; m_running lets only the first
    // one count. A server that closes before all bytes have come is a failure as well.
    connect(socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        Ui::Guard([&] { if (m_running) failed(); });
    });
    connect(socket, &QSslSocket::disconnected, this, [this] { Ui::Guard([&] { if (m_running) failed(); }); });
    m_stall.start(stallTimeoutMs);
    if (m_scheme == QLatin1String("https")) {
        socket->setSslConfiguration(tlsConfiguration());
        // Over https the request waits for encrypted, not connected, so nothing is sent before the
        // handshake and the certificate check are through. The socket goes to the numeric address,
        // and m_host is given as the name to check.
        connect(socket, &QSslSocket::encrypted, this, [this] { Ui::Guard([&] { connected(); }); });
        socket->connectToHostEncrypted(address.toString(), m_port, m_host);
    } else {
        connect(socket, &QSslSocket::connected, this, [this] { Ui::Guard([&] { connected(); }); });
        socket->connectToHost(address, m_port);
    }
}

void frmUpdate::connected() {
    m_socket->write(request(m_request, m_hostText, userAgent()));
    // Taken when the request is sent, so connecting and the handshake do not lower the speed
    // shown.
    m_startTime = secondsSinceMidnight();
    m_stall.start(stallTimeoutMs);
}

void frmUpdate::dataArrival() {
    if (!m_running || !m_socket) return;
    QByteArray data = m_socket->readAll();
    if (data.isEmpty()) return;
    m_stall.start(stallTimeoutMs);
    if (!m_headerDone) {
        // The header may arrive in several pieces; they are collected until the blank line is
        // there.
        m_header += data;
        const qsizetype end = m_header.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_header.size() > kMostHeaderBytes) failed();
            return;
        }
        // The first body bytes often come with the end of the header. They are copied out before
        // truncate cuts them off, and then go on to the write below.
        data = m_header.mid(end + 4);
        m_header.truncate(end);
        m_headerDone = true;
        const QString header = QString::fromLatin1(m_header);
        const QStringList status = header.left(header.indexOf(QLatin1String("\r\n"))).split(QLatin1Char(' '));
        // "HTTP/1.0 200 OK" gives 200. Another status does not stop the transfer; finished uses it
        // to decide whether the download counts as complete.
        m_status = status.size() > 1 ? status[1].toInt() : 0;
        m_total = leadingNumber(GETDATAHEAD(header, QStringLiteral("Content-Length:")));
        // The end of the body is recognised by its length alone, so a reply without a usable
        // Content-Length cannot be followed and fails.
        if (m_total <= 0) return failed();
    }
    if (!data.isEmpty()) {
        if (m_file->device()->write(data) != data.size()) return failed();
        m_received += data.size();
    }
    const double seconds = secondsSinceMidnight() - m_startTime;
    // Thousands of bytes per second to two decimals: 123456 bytes in 2 seconds give 61728, then
    // 61.73. When midnight passes, the difference turns negative and the last speed stays.
    if (seconds > 0) m_speed = std::round(std::floor(double(m_received) / seconds) / 1000.0 * 100.0) / 100.0;
    // Too many bytes also end the download here, but finished asks for the exact count, so such a
    // file is not complete.
    if (double(m_received) >= m_total) finished();
}

QString frmUpdate::GETDATAHEAD(const QString& Data, const QString& ToRetrieve) { return headerValue(Data, ToRetrieve); }

void frmUpdate::tickProgress() {
    if (m_received <= 0 || m_total <= 0) return;
    if (m_received == m_shownBytes) return;   // nothing new to show since the last tick
    m_shownBytes = m_received;
    lblRecieve->setText(File_ByteConversion(double(m_received)));
    lblSize->setText(File_ByteConversion(m_total));
    const int percent = int(std::nearbyint(double(m_received) / m_total * 100.0));
    // The picture is redrawn only when the whole percentage changes, not for each block of data.
    if (percent != m_percent || Picture1->image.isNull()) {
        m_percent = percent;
        UpdateProgress(Picture1, m_percent);
    }
}

void frmUpdate::showElapsed() {
    lblElapsed->setText(twoDigits(m_hours) + QLatin1Char(':') + twoDigits(m_minutes) + QLatin1Char(':') + twoDigits(m_seconds));
}

void frmUpdate::tickTimeLeft() {
    if (m_total <= 0 || m_received <= 0) return;
    if (double(m_received) >= m_total) return finished();
    if (++m_seconds == 60) {
        m_seconds = 0;
        ++m_minutes;
    } else if (m_minutes == 60) {
        m_minutes = 0;
        ++m_hours;
    }
    // Stops a click from restarting a download that is already receiving data; Reset enables the
    // button again.
    cmdDownload->setEnabled(false);
    showElapsed();
    // The speed is zero until a first measurement, and dividing by it must be avoided.
    if (m_speed > 0) lblRemaining->setText(ConvertTime(long(std::floor((m_total - double(m_received)) / 1024.0 / m_speed))));
    lblSpeed->setText(VBA::CStr(VBA::Variant(m_speed)));
    DownloadTerminado = false;
}

void frmUpdate::finished() {
    m_running = false;
    m_stall.stop();
    lblSpeed->setText(QStringLiteral("0"));
    CloseSocket();
    showElapsed();
    cmdDownload->setEnabled(false);
    Picture1->hide();
    lblStatus->setText(QStringLiteral("Download Terminado"));
    lblStatus->show();
    const bool committed = m_file && m_file->commit();
    m_file.reset();
    // Has to be worked out before Reset, which sets both byte counters to zero. The file must be
    // committed, the status 200 and the length exact.
    m_complete = committed && m_status == 200 && double(m_received) == m_total;
    Reset();
    DownloadTerminado = true;
    // Emitted last, because the listener reads Completo and the file as soon as it wakes.
    emit Terminado();
}

// Reached from Iniciar, the stall timer, the socket's signals and closing the window. The test of
// m_running makes every call after the first harmless and keeps Terminado to one emission per run.
void frmUpdate::failed() {
    if (!m_running) return;
    m_running = false;
    m_stall.stop();
    CloseSocket();
    if (m_file) m_file->commit();   // what arrived stays, as it would have been appended
    m_file.reset();
    m_complete = false;
    Reset();
    DownloadTerminado = true;
    emit Terminado();
}

bool frmUpdate::Completo() const { return DownloadTerminado && m_complete; }

// Leaves m_complete as it is, since the result is read after this has run.
void frmUpdate::Reset() {
    CloseSocket();
    m_header.clear();
    m_headerDone = false;
    m_percent = 0;
    m_startTime = 0;
    m_received = 0;
    m_shownBytes = 0;
    m_total = 0;
    UpdateProgress(Picture1, 0);
    cmdDownload->setEnabled(true);
}

void frmUpdate::CloseSocket() {
    if (!m_socket) return;
    // This can run inside one of the socket's own signals, as when dataArrival calls finished, so
    // the object is released and deleted later. The connections are cut before abort, whose
    // disconnected signal would otherwise call failed.
    QSslSocket* socket = m_socket.release();
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void frmUpdate::closeEvent(QCloseEvent* e) {
    CloseSocket();
    // Closing during a download ends it as a failure, so that whoever waits for Terminado is
    // woken. After a download has ended this does nothing.
    failed();
    QWidget::closeEvent(e);
}

// 3725 seconds are 62 minutes and 5 seconds, shown as "01:02:05". Negative values are shown as
// zero.
QString frmUpdate::ConvertTime(long TheTime) {
    if (TheTime < 60) return QStringLiteral("00:00:") + twoDigits(int(std::max(0L, TheTime)));
    long minutes = TheTime / 60;
    const long seconds = TheTime % 60;
    const long hours = minutes / 60;
    minutes %= 60;
    return twoDigits(int(hours)) + QLatin1Char(':') + twoDigits(int(minutes)) + QLatin1Char(':') + twoDigits(int(seconds));
}

// 1023 stays in bytes and 1536 is 1.5 KB. MB begins above 1024000 and counts in units of that
// size, so 1024000 itself is still 1000 KB and 2048000 is 2 MB.
QString frmUpdate::File_ByteConversion(double NumberOfBytes) {
    if (NumberOfBytes > 1024000)
        return VBA::Format(VBA::Variant(NumberOfBytes / 1024000), QStringLiteral("###,###,##0.00")) + QStringLiteral(" MB");
    if (NumberOfBytes >= 1024)
        return VBA::Format(VBA::Variant(NumberOfBytes / 1024), QStringLiteral("0.00")) + QStringLiteral(" KB");
    return VBA::CStr(VBA::Variant(NumberOfBytes)) + QStringLiteral(" Bytes");
}

void frmUpdate::UpdateProgress(ProgressPicture* pb, int Percent) {
    if (!pb || pb->width() <= 0 || pb->height() <= 0) return;
    QImage image(pb->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(pb->font());
    const QString text = VBA::Format(VBA::Variant(Percent), QStringLiteral("###")) + QLatin1Char('%');
    const QFontMetrics fm(pb->font());
    const double scale = image.width() / 100.0;
    // Centres the text in hundredths of the width. With 336 pixels the scale is 3.36, and a text
    // 30 pixels wide starts at 168 - 15 = 153.
    const int x = int(std::lround((50 - fm.horizontalAdvance(text) / 2.0 / scale) * scale));
    const int y = (image.height() - fm.height()) / 2;
    p.setPen(Qt::black);
    p.drawText(x, y + fm.ascent(), text);
    // Black under "not XOR": what lies under the box is inverted, the text included.
    p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    // The text has to be drawn before this box: white turns black and the black text turns white,
    // so the figure stays readable where the bar crosses it. At 50 percent of 336 pixels the box
    // is 168 wide.
    p.fillRect(QRect(0, 0, int(std::lround(Percent * scale)), image.height()), Qt::black);
    p.end();
    pb->image = image;
    pb->update();
}

} // namespace vex_Update
