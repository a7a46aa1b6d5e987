// The batch of entries and its entries file.
#include "cProvCTB.h"

#include "FileNumbers.h"
#include "VbError.h"

#include <limits>

namespace vexProvCTBSageL50 {

using namespace VBA;

namespace {
const QString kAddSource = QStringLiteral("ProvCTB:Add");
const QString kOpenSource = QStringLiteral("ProvCTB:FichProvCTBAbrir");
} // namespace

// `new` is needed because the collection's constructor is private and only this class is its
// friend; std::make_shared could not reach it.
cProvCTB::cProvCTB(QObject* parent) : QObject(parent), m_linhas(new cLinhasProcCTB) {}

cProvCTB::~cProvCTB() {
    m_linhas.reset();
    closeEntriesFile();
}

void cProvCTB::setPercurso(const QString& v) {
    m_percurso = v;
    if (!m_percurso.endsWith(QLatin1Char('/')) && !m_percurso.endsWith(QLatin1Char('\\')))
        m_percurso += QLatin1Char('/');
}

void cProvCTB::setExtensao(const QString& v) {
    m_extensao = QLatin1Char('7') + v.left(2).leftJustified(2, QLatin1Char(' '));
}

bool cProvCTB::Add(const QString& DataMov, const QString& Conta, int16_t Diario, int32_t NumeroDiario,
                   int16_t CodigoDocumento, int16_t NumeroDecimais, int32_t NumeroDocumento,
                   const QString& DescricaoMovimento, double Valor, const QString& SinalDebCred,
                   const QString& Livre, const QString& Rubrica, const QString& CentroCusto,
                   int16_t GrupoTerceiros, int16_t NumeroTerceiro, const QString& CrLf, const QString& sKey) {
    try {
        const auto line = m_linhas->Add(DataMov, Conta, Diario, NumeroDiario, CodigoDocumento, NumeroDecimais,
                                        NumeroDocumento, DescricaoMovimento, Valor, SinalDebCred, Livre, Rubrica,
                                        CentroCusto, GrupoTerceiros, NumeroTerceiro, CrLf, sKey);
        if (!m_emMemoria) {
            // Must run before the write below: it opens the file when none is open and so sets
            // m_fileNumber, which Escrever is then given.
            const int32_t position = nextRecordPosition();
            line->Escrever(QString::number(m_fileNumber), position);
            // Counted only once Escrever has returned; an error skips this line, so the next
            // record gets the same position.
            ++m_recordsWritten;
        }
        return true;
    } catch (const Error& e) {
        ReRaise(e, kAddSource);
    }
}

int32_t cProvCTB::nextRecordPosition() {
    if (m_fileNumber == -1) openEntriesFile();
    // Positions count from 1: with two records written the third starts at 2 * 95 + 1 = 191. The
    // product is taken in 64 bits so that it cannot overflow before the check below.
    const qint64 position = qint64(m_recordsWritten) * cLinhaProvCTB::kRecordLength + 1;
    if (position > std::numeric_limits<int32_t>::max()) Raise(errOverflow);
    return int32_t(position);
}

void cProvCTB::openEntriesFile() {
    try {
        m_fileName = m_percurso + m_empresa + QLatin1Char('P') + m_mes + m_dia + QLatin1Char('.') + m_extensao;
        const QString path = QString(m_fileName).replace(QLatin1Char('\\'), QLatin1Char('/'));
        m_fileNumber = int16_t(FreeFile());
        // Opening for Output empties a file already there, which Binary does not do; without this
        // step a longer old file would keep its last records after the new ones.
        OpenFile(path, FileMode::Output, m_fileNumber);
        CloseFile(m_fileNumber);
        m_fileNumber = int16_t(FreeFile());
        OpenFile(path, FileMode::Binary, m_fileNumber);
    } catch (const Error& e) {
        m_fileNumber = -1;   // the next write tries the opening again
        // Add catches this in turn and puts its own source in place of this one.
        ReRaise(e, kOpenSource);
    }
}

void cProvCTB::closeEntriesFile() {
    if (m_fileNumber != -1) CloseFile(m_fileNumber);
    m_fileNumber = -1;
}

} // namespace vexProvCTBSageL50
