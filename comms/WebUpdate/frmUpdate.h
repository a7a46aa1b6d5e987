#pragma once
// The installer download window: an HTTP/1.0 GET of `FicheiroATrazer` (https over TLS with the
// certificate checked; the address's port when it gives one) into `FicheiroDestino`, with the
// file size, bytes received, speed, elapsed and remaining time and a progress bar while it runs.
// It also fetches the version file (GetVersao).
//
// `DownloadTerminado` turns True, and `Terminado` is emitted, on every end: the whole announced
// length received, or a failed connection, a connection closed early, a reply without a length,
// the window closed, or `stallTimeoutMs` without data. Completo() tells the first from the
// others: status 200 and exactly the announced length. The file is written through the atomic
// writer, a link at its name replaced, never followed.
#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>

class QGroupBox;
class QLabel;
class QPushButton;
class QSslSocket;
namespace VBA { class AtomicFile; }

namespace vex_Update {

// The picture box of the progress bar: what UpdateProgress draws, shown as it is.
class ProgressPicture : public QWidget {
    Q_OBJECT
public:
    explicit ProgressPicture(QWidget* parent = nullptr);
    QImage image;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
};

class frmUpdate : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString FicheiroATrazer MEMBER FicheiroATrazer)
    Q_PROPERTY(QString FicheiroDestino MEMBER FicheiroDestino)
    Q_PROPERTY(bool DownloadTerminado MEMBER DownloadTerminado)
public:
    explicit frmUpdate(QWidget* parent = nullptr);
    ~frmUpdate() override;

    QString FicheiroATrazer, FicheiroDestino;
    bool DownloadTerminado = false;
    int stallTimeoutMs = 30000;

    // Fetches the version file into Pasta + "versao.txt" (replacing it) and reads its first
    // line: the installer address and the version, both empty without the marker.
    void GetVersao(const QString& Pasta, const QString& Site, QString& FicheiroInstalador, QString& Versao);
    void Iniciar();
    bool Completo() const;
    int statusCode() const { return m_status; }

    static QString GETDATAHEAD(const QString& Data, const QString& ToRetrieve);
    static QString ConvertTime(long TheTime);
    static QString File_ByteConversion(double NumberOfBytes);
    static void UpdateProgress(ProgressPicture* pb, int Percent);
    // The request the window sends, every line ended by CR LF.
    static QByteArray request(const QString& address, const QString& host, const QString& agent);

    QGroupBox* Frame1 = nullptr;
    QLabel *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr, *Label6 = nullptr;
    QLabel *lblSize = nullptr, *lblRecieve = nullptr, *lblSpeed = nullptr, *lblRemaining = nullptr, *lblElapsed = nullptr;
    ProgressPicture* Picture1 = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* cmdDownload = nullptr;
    QTimer* tmrUpdateProgress = nullptr;
    QTimer* tmrTimeLeft = nullptr;

signals:
    void Terminado();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void StartUpdate(const QString& strURL);
    void Reset();
    void CloseSocket();
    void connected();
    void dataArrival();
    void tickProgress();
    void tickTimeLeft();
    void finished();
    void failed();
    void showElapsed();

    std::unique_ptr<QSslSocket> m_socket;
    std::unique_ptr<VBA::AtomicFile> m_file;
    QTimer m_stall;
    QString m_host, m_hostText, m_scheme, m_request, m_fileName;
    quint16 m_port = 80;
    QByteArray m_header;
    bool m_headerDone = false;
    int m_status = 0;
    double m_total = 0;
    qint64 m_received = 0;
    qint64 m_shownBytes = 0;   // bytes received when the labels were last written
    double m_startTime = 0;
    double m_speed = 0;
    int m_percent = 0;
    int m_hours = 0, m_minutes = 0, m_seconds = 0;
    bool m_running = false;
    bool m_complete = false;
};

} // namespace vex_Update
