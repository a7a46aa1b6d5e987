/*
 * Runs one FTP job per call, from opening the connection to closing it. A job method sets a guard
 * that calls teardown, then openJob builds the window and engine and connects them, and the method
 * asks the engine for its one piece of work. Failures are shown with the engine's own error text
 * while the engine still exists. Both m_progress and mFTP are QPointers, because events run during
 * transfers and either object may be gone afterwards.
 */
#include "cl_ftp.h"
#include "Format.h"
#include "ParametrosComunic.h"
#include "Services.h"
#include "VbError.h"
#include "cFTP.h"
#include "frmConfigFTP.h"
#include "frmProgresso.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <cmath>

namespace vexCom {

namespace {

const QString kFtpTitle = QStringLiteral("vexCom - Ligação FTP");
const QString kFtpNewLine = QStringLiteral("\r\n");

// Seconds since `clock` started, as a fraction.
double ftpElapsed(const QElapsedTimer& clock) { return double(clock.elapsed()) / 1000.0; }

// A listed name that can only name a file inside the folder it was listed in.
bool ftpPlainName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

} // namespace

cl_ftp::cl_ftp(QObject* parent) : QObject(parent) {}

cl_ftp::~cl_ftp() { teardown(); }

frmProgresso* cl_ftp::progressWindow() const { return m_progress; }
cFTP* cl_ftp::engine() const { return mFTP; }

void cl_ftp::status(const QString& text) {
    if (!m_progress) return;
    m_progress->descricao->setText(text);
    m_progress->Refresh();
}

void cl_ftp::box(const QString& text) { Ui::MsgBox(text, Ui::vbOKOnly | Ui::vbCritical, kFtpTitle); }

bool cl_ftp::openJob() {
    // Leftovers of an earlier job go first, so there is at most one engine and one window.
    teardown();
    m_progress = new frmProgresso;
    mFTP = new cFTP;
    // The engine lets the interface run during a transfer: the bar is drawn then.
    connect(mFTP, &cFTP::FileTransferProgress, this, [this](int32_t current, int32_t total) {
        if (m_progress) {
            m_progress->pb->setRange(0, qMax(0, total));
            // A current count above the total leaves the bar where it is, since QProgressBar
            // ignores values outside its range.
            if (total >= current) m_progress->pb->setValue(current);
        }
    });
    // The value 1 selects ASCII here and passive mode below; other values give binary and active.
    // Both are chosen before OpenConnection so that they hold for the whole job.
    if (Parametros::LerModoTransferenciaFTP(m_fileini) == 1) mFTP->SetTransferASCII();
    else mFTP->SetTransferBinary();
    if (Parametros::LerTipoLigacaoFTP(m_fileini) == 1) mFTP->SetModePassive();
    else mFTP->SetModeActive();
    m_progress->descricao->setText(QStringLiteral("Abrir a ligação ao Servidor..."));
    m_progress->show();
    m_progress->Refresh();
    const QString server = Parametros::LerServidorFTP(m_fileini);
    const QString user = Parametros::LerUserNameFTP(m_fileini);
    const QString password = Parametros::LerPasswordFTP(m_fileini);
    if (!mFTP->OpenConnection(server, user, password)) {
        box(QStringLiteral("Não foi possivel abrir a ligação ao servidor !"));
        // The caller's guard calls teardown again after this, which then finds both pointers empty
        // and does nothing.
        teardown();
        return false;
    }
    status(QStringLiteral("Ligação aberta no servidor..."));
    const QString folder = Parametros::LerDirectoriaFTP(m_fileini);
    // A folder of blanks counts as none, and the job stays in the directory the server starts in.
    if (!folder.trimmed().isEmpty()) {
        status(QStringLiteral("mudar de directoria..."));
        mFTP->SetFTPDirectory(folder);
    }
    return true;
}

void cl_ftp::teardown() {
    if (mFTP) {
        // The connection is closed while the engine is whole, then its signals are cut so that
        // none arrives for a finished job. deleteLater is used because teardown may run below one
        // of the engine's own calls.
        mFTP->CloseConnection();
        mFTP->disconnect(this);
        mFTP->deleteLater();
        mFTP = nullptr;
    }
    if (m_progress) {
        m_progress->hide();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
}

bool cl_ftp::ApagarFicheiro(const QString& File) {
    // The guard comes before openJob, which can throw while reading settings with the window
    // already shown. The same order is used by the other jobs.
    const auto done = qScopeGuard([this] { teardown(); });
    if (!openJob()) return false;
    if (!mFTP->DeleteFTPFile(File)) {
        // The text is read before the guard runs, as teardown gives up the engine that holds it.
        box(mFTP->GetLastErrorMessage());
        return false;
    }
    return true;
}

void cl_ftp::EnviarFicheiro(const QString& NomeFicheiro) {
    const auto done = qScopeGuard([this] { teardown(); });
    if (!openJob()) return;
    const QString shortName = Parametros::ExtraiNomeFicheiro(NomeFicheiro);
    QElapsedTimer clock;
    clock.start();
    status(QStringLiteral("upload em curso (") + shortName + QStringLiteral(")"));
    if (mFTP->FTPUploadFile(NomeFicheiro, shortName)) {
        status(QStringLiteral("Upload completo em ") + VBA::Format(ftpElapsed(clock), QStringLiteral("###,##0.00")) +
               QStringLiteral(" segundos."));
        return;
    }
    box(mFTP->GetLastErrorMessage() + kFtpNewLine + QStringLiteral("Nome Ficheiro:") + NomeFicheiro + kFtpNewLine +
        QStringLiteral("(SoFicheiro:") + shortName + QStringLiteral(")"));
}

bool cl_ftp::CopiarVariosFicheiros(const QStringList& ListaFic) {
    const auto done = qScopeGuard([this] { teardown(); });
    if (!openJob()) return false;
    // Element 0 is not sent. A list of 4 gives upper 3: elements 1 to 3 go, the title shows 3 and
    // the bar runs from 0 to 4.
    const int upper = int(ListaFic.size()) - 1;
    QElapsedTimer clock;
    clock.start();
    status(QStringLiteral("upload em curso (") + QStringLiteral(")"));
    m_progress->frNF->setVisible(true);
    m_progress->PbNf->setRange(0, upper + 1);
    m_progress->frNF->setTitle(QStringLiteral("Numero de ficheiros a transferir (") + QString::number(upper) +
                               QStringLiteral(")"));
    for (int i = 1; i <= upper; ++i) {
        // The window is tested on each turn, because the previous upload let events run.
        if (m_progress) m_progress->PbNf->setValue(i);
        const QString shortName = Parametros::ExtraiNomeFicheiro(ListaFic[i]);
        // The first failure ends the job; files already sent stay on the server and the rest are
        // not tried.
        if (!mFTP->FTPUploadFile(ListaFic[i], shortName)) {
            box(mFTP->GetLastErrorMessage() + kFtpNewLine + QStringLiteral("Nome Ficheiro:") + ListaFic[i] +
                kFtpNewLine + QStringLiteral("(SoFicheiro:") + shortName + QStringLiteral(")"));
            return false;
        }
        // The clock is not restarted between files, so the time shown is that of the job so far.
        status(QStringLiteral(" tempo de Upload ") + FormataTempo(int(clock.elapsed() / 1000)));
    }
    status(QStringLiteral("Upload completo em ") + VBA::Format(ftpElapsed(clock), QStringLiteral("###,##0")) +
           QStringLiteral(" segundos."));
    return true;
}

bool cl_ftp::receberFicheiro(const QString& NomeFicheiro, const QString& DestinoFicheiro) {
    // Local paths take "/" here; a stored "\" folder is read as one.
    QString folder = DestinoFicheiro;
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString localName = NomeFicheiro;
    localName.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString local = folder.trimmed().endsWith(QLatin1Char('/')) ? folder + localName
                                                                        : folder + QLatin1Char('/') + localName;
    // The remote name may not lead the file out of the destination folder.
    const QString name = localName.trimmed();
    // The comparison uses cleaned paths. For "C:/dados" the name "../b.txt" gives "C:/b.txt",
    // which does not start with "C:/dados/" and is refused. The slash added to the base matters:
    // without it "../dados2/x" would give "C:/dados2/x" and pass as inside.
    const QString base = QDir::cleanPath(folder.trimmed().isEmpty() ? QStringLiteral("/") : folder.trimmed());
    const QString target = QDir::cleanPath(local.trimmed());
    if (name.isEmpty() || name.endsWith(QLatin1Char('/')) ||
        !target.startsWith(base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/'))) {
        box(QStringLiteral("O ficheiro ") + NomeFicheiro + QStringLiteral(" não pode ser gravado fora de ") +
            DestinoFicheiro);
        return false;
    }

    // The path was checked first, so a refused name costs no connection and opens no window.
    const auto done = qScopeGuard([this] { teardown(); });
    if (!openJob()) return false;
    QElapsedTimer clock;
    clock.start();
    status(QStringLiteral("download em curso (") + NomeFicheiro + QStringLiteral(")"));
    if (mFTP->FTPDownloadFile(local.trimmed(), NomeFicheiro.trimmed())) {
        status(QStringLiteral("Download completo em ") + VBA::Format(ftpElapsed(clock), QStringLiteral("###,##0.00")) +
               QStringLiteral(" seconds."));
        return true;
    }
    box(mFTP->GetLastErrorMessage());
    return false;
}

void cl_ftp::ListaFicheiros(const QString& Filtro, QStringList& ListaFiles) {
    const auto done = qScopeGuard([this] { teardown(); });
    if (!openJob()) return;
    const std::shared_ptr<cDirList> list = mFTP->GetDirectoryListing(Filtro);
    if (!list) return;
    int i = 0;
    for (const auto& item : *list) {
        if (item->Directory || !ftpPlainName(item->Filename)) continue;
        ++i;
        // The first name sizes the list to 2 and goes to index 1, so longer old content is cut
        // off. When no name qualifies, the list is not touched at all.
        ListaFiles.resize(i + 1);
        ListaFiles[i] = item->Filename;
    }
}

QString cl_ftp::FormataTempo(int tempo) {
    // 125 seconds give 2 minutes and 5 seconds, shown as "02:05". There is no hour part: 3725
    // gives "62:05".
    const int minutes = int(std::floor(double(tempo) / 60.0));
    const int seconds = tempo - 60 * minutes;
    return VBA::Format(minutes, QStringLiteral("#00")) + QStringLiteral(":") +
           VBA::Format(seconds, QStringLiteral("#00"));
}

void cl_ftp::ShowConfig() {
    auto* w = new frmConfigFTP;
    w->percurso = m_fileini;
    w->show();
}

} // namespace vexCom
