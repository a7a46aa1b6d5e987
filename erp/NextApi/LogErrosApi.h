#pragma once
// The API error log: one block of text per refused or failed document, appended to
// "VEX_LOGNXTAPI.LOG" in the log folder (Windows-1252, CR LF) with one locked append, so
// concurrent writers keep every block whole and a failed write leaves the old log as it was.
// Save never raises: a missing folder or an unwritable file writes nothing; an empty folder is
// the current one.
//
// Block: a rule of 120 "-"; "----- dd-mm-yyyy hh:mm:ss"; a rule; the first 120 characters of
// ErroTxt; ""; "No Modulo " + pad(ErroModulo, 15) + "Rotina " + pad(ErroRotina, 30)
// + " Operação " + pad(ErroOperacao, 30); ""; pad(name, 20) + " = " + value per header pair;
// ""; "Linha Artigo               Pr.Un        Qnt Arm"; per line number i = 1..count:
// rpad(i, 5) + " " + pad(trim(article), 15) + " " + rpad(num(price), 10) + " "
// + rpad(num(quantity), 10) + " " + warehouse (trim: spaces only); ""; and with lots: "Lotes", their head, one row
// per lot (pad(trim(Lote), 15) + " " + pad(trim(Artigo), 15) + " " + rpad(num(Quantidade), 10)
// + " " + rpad(num(Linha), 10) + " ") and "". pad cuts or fills to the right, rpad keeps the
// last n characters filled to the left; num rounds to a whole number grouped by the locale's
// separator and is empty for 0. A line number that was not added (lines numbered from 0 by a
// caller) gives a row with its number alone.
#include "Collection.h"
#include "Lotes.h"
#include <QDateTime>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace VeltrixNextApi {

class LogErrosApi : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString ErroOperacao READ ErroOperacao WRITE setErroOperacao)
    Q_PROPERTY(QString ErroRotina READ ErroRotina WRITE setErroRotina)
    Q_PROPERTY(QString ErroModulo READ ErroModulo WRITE setErroModulo)
    Q_PROPERTY(QString ErroTxt READ ErroTxt WRITE setErroTxt)
    Q_PROPERTY(qint32 ErroNum READ ErroNum WRITE setErroNum)
public:
    // Adds line iLin; 457 when the number is already there (nothing of it is kept). False.
    bool LinAdd(int16_t& iLin, QString& sArt, QString& sNom, double& dPr, double& dQnt, QString& sArm);
    // Adds the pair (sNome, sValor); 457 when the name is already there. False.
    bool HdrAdd(QString& sValor, QString& sNome);
    void setLotes(const std::shared_ptr<cDocLotes>& lotes) { m_lotes = lotes; }
    std::shared_ptr<cDocLotes> Lotes() const { return m_lotes; }
    // Appends the block to sPerc + "/VEX_LOGNXTAPI.LOG" ("\" or "/" at the end of sPerc is
    // kept as the separator). False.
    bool Save(const QString& sPerc);

    QString ErroOperacao() const { return m_operacao; }
    void setErroOperacao(const QString& v) { m_operacao = v; }
    QString ErroRotina() const { return m_rotina; }
    void setErroRotina(const QString& v) { m_rotina = v; }
    QString ErroModulo() const { return m_modulo; }
    void setErroModulo(const QString& v) { m_modulo = v; }
    QString ErroTxt() const { return m_txt; }
    void setErroTxt(const QString& v) { m_txt = v; }
    int32_t ErroNum() const { return m_num; }
    void setErroNum(int32_t v) { m_num = v; }

    static QString fileName() { return QStringLiteral("VEX_LOGNXTAPI.LOG"); }
    // The block as Save writes it, lines without their ends.
    QStringList blockLines() const;

private:
    QString m_operacao, m_rotina, m_modulo, m_txt;
    int32_t m_num = 0;
    VBA::Collection m_hdrNames, m_hdrValues;
    VBA::Collection m_linArt, m_linNom, m_linPr, m_linQnt, m_linArm;
    std::shared_ptr<cDocLotes> m_lotes;
};

} // namespace VeltrixNextApi
