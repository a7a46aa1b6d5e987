#include "cl_zip.h"
#include "VbError.h"

#include <memory>

namespace vex_zip {

namespace {
constexpr long kVbObjectError = -2147221504;   // vbObjectError
const QString kUnzipSource = QStringLiteral("Veltrix.Zip.VBUnzip");
} // namespace

void cl_zip::answerPassword(QString& sPassword, bool&) const { sPassword = m_password; }

bool cl_zip::Criar_zip(QString& NomeZip, VBA::BoundedArray<QString>& Ficheiros) {
    m_cZip = std::make_unique<cZip>();
    connect(m_cZip.get(), &cZip::PasswordRequest, this,
            [this](QString& sPassword, int32_t, bool, bool& bCancel) { answerPassword(sPassword, bCancel); });
    connect(m_cZip.get(), &cZip::Progress, this, [](int32_t, const QString&) {});
    m_cZip->setZipFile(NomeZip);
    m_cZip->ClearFileSpecs();
    m_cZip->setEncrypt(!m_password.trimmed().isEmpty());
    for (long i = Ficheiros.LBound();; ++i) {
        if (i < -32768 || i > 32767) VBA::Raise(VBA::errOverflow);   // the index is 16-bit
        if (i > Ficheiros.UBound()) break;
        m_cZip->AddFileSpec(Ficheiros[i]);
    }
    m_cZip->Zip();
    return m_cZip->success();
}

void cl_zip::DescompactarZip(QString& ZipFile, QString& Destino) {
    m_cUnzip = std::make_unique<cUnzip>();
    connect(m_cUnzip.get(), &cUnzip::PasswordRequest, this,
            [this](QString& sPassword, bool& bCancel) { answerPassword(sPassword, bCancel); });
    // The last message of the run says why it failed.
    auto said = std::make_shared<QString>();
    connect(m_cUnzip.get(), &cUnzip::Progress, this, [said](int32_t, const QString& sMsg) { *said = sMsg; });
    m_cUnzip->setZipFile(ZipFile);
    if (!Destino.endsWith(QLatin1Char('/')) && !Destino.endsWith(QLatin1Char('\\'))) Destino += QLatin1Char('/');
    m_cUnzip->setUnzipFolder(Destino);
    m_cUnzip->Unzip();
    // Warnings (1: names amended, entries skipped) pass; a failed run reaches the caller as the
    // driver's errors do, numbered vbObjectError + the library's result.
    const int32_t result = m_cUnzip->lastResult();
    if (result > 1) {
        const QString why = said->trimmed().isEmpty() ? QStringLiteral("unzip failed with result %1").arg(result) : said->trimmed();
        VBA::Raise(kVbObjectError + result, kUnzipSource, why);
    }
}

} // namespace vex_zip
