#pragma once
// A batch of provisional journal entries for Sage Linha 50.
//
// In memory mode (the default) Add only keeps the lines in colLinhas. With memory mode off each
// added line is also written at once as the next 95-byte record of the entries file, the first
// at byte 1: Percurso + Empresa + "P" + Mes + Dia + "." + Extensao, named from the parts as they
// stand at the first write, created empty then and kept open until the batch is released. Each
// record is written in place at its offset and synced, so a batch costs in proportion to its
// lines; a failed write (a full disk included) leaves the records written before it as they were.
//
// Every failure of Add is raised with the source "ProvCTB:Add", keeping its number and text: 457
// a key already present, 380 a refused value (nothing kept or written), 76 a folder that does
// not exist, 75 a file that cannot be written. A line whose write failed stays in colLinhas and
// the next record takes its place; a failed opening is tried again by the next Add.
#include "cLinhasProcCTB.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

namespace vexProvCTBSageL50 {

class cProvCTB : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Percurso READ Percurso WRITE setPercurso)
    Q_PROPERTY(QString Extensao READ Extensao WRITE setExtensao)
    Q_PROPERTY(QString Dia READ Dia WRITE setDia)
    Q_PROPERTY(QString Mes READ Mes WRITE setMes)
    Q_PROPERTY(QString Empresa READ Empresa WRITE setEmpresa)
    Q_PROPERTY(bool EmMemoria READ EmMemoria WRITE setEmMemoria)

public:
    explicit cProvCTB(QObject* parent = nullptr);
    ~cProvCTB() override;   // releases the lines, then closes the file

    // The batch's lines (the same collection every time).
    std::shared_ptr<cLinhasProcCTB> colLinhas() const { return m_linhas; }

    // Folder of the file; a separator ("/", or a stored "\") is appended when it does not end
    // in one, so "" becomes "/".
    QString Percurso() const { return m_percurso; }
    void setPercurso(const QString& v);
    // "7" followed by the first two characters, padded with blanks: "01" gives "701", "1"
    // gives "71 ", "2011" gives "720". Empty until written.
    QString Extensao() const { return m_extensao; }
    void setExtensao(const QString& v);
    QString Dia() const { return m_dia; }
    void setDia(const QString& v) { m_dia = v; }
    QString Mes() const { return m_mes; }
    void setMes(const QString& v) { m_mes = v; }
    QString Empresa() const { return m_empresa; }
    void setEmpresa(const QString& v) { m_empresa = v; }
    bool EmMemoria() const { return m_emMemoria; }
    void setEmMemoria(bool v) { m_emMemoria = v; }

    // Adds a line through colLinhas (see cLinhasProcCTB::Add) and, with memory mode off,
    // writes its record. Always true; failures are raised.
    bool Add(const QString& DataMov, const QString& Conta, int16_t Diario, int32_t NumeroDiario,
             int16_t CodigoDocumento, int16_t NumeroDecimais, int32_t NumeroDocumento,
             const QString& DescricaoMovimento, double Valor, const QString& SinalDebCred, const QString& Livre,
             const QString& Rubrica, const QString& CentroCusto, int16_t GrupoTerceiros, int16_t NumeroTerceiro,
             const QString& CrLf, const QString& sKey = {});

private:
    int32_t nextRecordPosition();   // opens the file when none is open; 6 beyond 32 bits
    void openEntriesFile();         // errors raised with the source "ProvCTB:FichProvCTBAbrir"
    void closeEntriesFile();

    QString m_percurso;
    QString m_empresa;
    QString m_mes;
    QString m_dia;
    QString m_extensao;
    bool m_emMemoria = true;
    std::shared_ptr<cLinhasProcCTB> m_linhas;
    QString m_fileName;
    int16_t m_fileNumber = -1;      // -1 while no file is open
    int32_t m_recordsWritten = 0;
};

} // namespace vexProvCTBSageL50
