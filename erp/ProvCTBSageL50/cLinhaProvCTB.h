#pragma once
// One entry line of the Sage Linha 50 provisional journal-entries file: sixteen fields, each
// checked and normalised when written, and the 95-character record built from them.
//
// A refused value raises Erro and the old value stays; a text longer than its field is stored
// shortened and then raises Aviso. Both events carry Numero 1 and a fixed text, and reach only
// the receivers connected to this line. The one write that raises an error is a DataMov whose
// year reads beyond 16 bits (error 6, overflow): nothing is stored then.
//
// Texts (DataMov, Conta, DescricaoMovimento, Rubrica, CentroCusto) store control characters as
// blanks and characters with no Windows-1252 code as "?", before they are cut to their width,
// so every record is 95 Windows-1252 bytes whose only CR LF is its end.
#include <QObject>
#include <QString>
#include <cstdint>

namespace vexProvCTBSageL50 {

class cLinhaProvCTB : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString DataMov READ DataMov WRITE setDataMov)
    Q_PROPERTY(QString Conta READ Conta WRITE setConta)
    Q_PROPERTY(qint16 Diario READ Diario WRITE setDiario)
    Q_PROPERTY(qint32 NumeroDiario READ NumeroDiario WRITE setNumeroDiario)
    Q_PROPERTY(qint16 CodigoDocumento READ CodigoDocumento WRITE setCodigoDocumento)
    Q_PROPERTY(qint16 NumeroDecimais READ NumeroDecimais)
    Q_PROPERTY(qint32 NumeroDocumento READ NumeroDocumento WRITE setNumeroDocumento)
    Q_PROPERTY(QString DescricaoMovimento READ DescricaoMovimento WRITE setDescricaoMovimento)
    Q_PROPERTY(double Valor READ Valor WRITE setValor)
    Q_PROPERTY(QString SinalDebCred READ SinalDebCred WRITE setSinalDebCred)
    Q_PROPERTY(QString Livre READ Livre)
    Q_PROPERTY(QString Rubrica READ Rubrica WRITE setRubrica)
    Q_PROPERTY(QString CentroCusto READ CentroCusto WRITE setCentroCusto)
    Q_PROPERTY(qint16 GrupoTerceiros READ GrupoTerceiros WRITE setGrupoTerceiros)
    Q_PROPERTY(qint16 NumeroTerceiro READ NumeroTerceiro WRITE setNumeroTerceiro)
    Q_PROPERTY(QString CrLf READ CrLf)

public:
    static constexpr int kRecordLength = 95;

    explicit cLinhaProvCTB(QObject* parent = nullptr);

    // Writes the record at byte `lRegisto` (1 = the first byte) of the file open under the
    // number given as decimal text in `iCanal`, one Windows-1252 byte a character, nothing
    // else. Errors come back with the source "LinhaProvCTB:Escrever" (52 a number that is not
    // open, 13 a text that is not a number, 75/76 a failed write).
    Q_INVOKABLE void Escrever(const QString& iCanal, int32_t lRegisto);
    // The 95-character record of the current values.
    Q_INVOKABLE QString FormataParaEscrita() const;

    // Separador de Linha. Constante, CrLf. 2 Posições, CHR$(13)+CHR$(10). Obrigatório.
    // Posição [94,2]
    QString CrLf() const { return m_crLf; }

    // Numero do Terceiro. Posições 5. Não obrigatório Entre [00001 e 32500].
    // Posição [89,5]
    int16_t NumeroTerceiro() const { return m_numeroTerceiro; }
    void setNumeroTerceiro(int16_t v);

    // Grupo de Terceiros. 1 Posição. Entre [1 e 9].
    // Posição [88,1].
    int16_t GrupoTerceiros() const { return m_grupoTerceiros; }
    void setGrupoTerceiros(int16_t v);

    // Centro de Custo. Texto com 6 posições. Não obrigatório.
    // Posicao [82,6]
    QString CentroCusto() const { return m_centroCusto; }
    void setCentroCusto(const QString& v);

    // Código da Rubrica. Posições 6. Não obrigatório.
    // Posição [76,6].
    QString Rubrica() const { return m_rubrica; }
    void setRubrica(const QString& v);

    // Não usado. 3 posições.
    // Posição [73,3].
    QString Livre() const { return m_livre; }

    // Sinal de Débito ou Crédito. Posições 1. Obrigatório entre [D/C].
    // Posição [72,1].
    QString SinalDebCred() const { return m_sinalDebCred; }
    void setSinalDebCred(const QString& v);   // "d" and "c" are stored upper-cased

    // Valor do Movimento. 11 Posições. Obrigatório entre [0 e 99999999.99].
    // Posição [61,11]
    // Separador decimais o ponto sem formação aos milhares.
    double Valor() const { return m_valor; }
    void setValor(double v);                  // NaN is refused

    // Descrição do Movimento. 20 Posições. Obrigatório.
    // Posição [41,20].
    QString DescricaoMovimento() const { return m_descricaoMovimento; }
    void setDescricaoMovimento(const QString& v);

    // Numero do Documento. 7 Posições. Obrigatório Entre [0000001 e 9999999].
    // Posição [34,7]
    int32_t NumeroDocumento() const { return m_numeroDocumento; }
    void setNumeroDocumento(int32_t v);

    // Numero de Decimais. Não é usado. Posições 1, Preenchida a espaços.
    // Posição [33,1].
    int16_t NumeroDecimais() const { return m_numeroDecimais; }

    // Codigo do Documento. Texto com 3 posições de 001 a 999.
    // Obrigatorio. Posição [30,3]
    int16_t CodigoDocumento() const { return m_codigoDocumento; }
    void setCodigoDocumento(int16_t v);

    // Numero de diário. Posições 6. Obrigatório. Entre [000001 e
    // 999999].
    // Posição [24,6]
    int32_t NumeroDiario() const { return m_numeroDiario; }
    void setNumeroDiario(int32_t v);

    // Código do Diário. 3 Posições. Obrigatório. Entre [001 e 999].
    // Posição [21,3]
    int16_t Diario() const { return m_diario; }
    void setDiario(int16_t v);

    // Codigo da Conta. 10 Posições.Obrigatório
    // Posição [11,10]
    QString Conta() const { return m_conta; }
    void setConta(const QString& v);

    // Data do Movimento. 10 Posições. Obrigatório. Entre 01.00.AAAA e 31.15.AAAA.
    // Posição [1,10]
    // Day, month and year are read from characters 1-2, 4-5 and 7-10; months 0 and 13-15 (the
    // opening and closing periods) count as December, days roll over into the next or earlier
    // months, years 0-99 are two-digit years; a date outside the years 100-9999 is refused.
    // "-" is stored as ".". A year such as "1e10" raises 6.
    QString DataMov() const { return m_dataMov; }
    void setDataMov(const QString& v);

signals:
    void Erro(int Numero, const QString& Descricao);    // a written value was refused
    void Aviso(int Numero, const QString& Descricao);   // a written text was shortened

private:
    void refuse(const QString& text);
    void warn(const QString& text);
    void storeShortened(QString& field, const QString& v, int width, const QString& warning);
    template <class T> void storeInRange(T& field, T v, int32_t low, int32_t high, const QString& refusal);

    QString m_dataMov;
    QString m_conta;
    int16_t m_diario = 0;
    int32_t m_numeroDiario = 0;
    int16_t m_codigoDocumento = 0;
    const int16_t m_numeroDecimais = 0;
    int32_t m_numeroDocumento = 0;
    QString m_descricaoMovimento;
    double m_valor = 0;
    QString m_sinalDebCred;
    const QString m_livre = QStringLiteral("   ");
    QString m_rubrica;
    QString m_centroCusto;
    int16_t m_grupoTerceiros = 0;
    int16_t m_numeroTerceiro = 0;
    const QString m_crLf = QStringLiteral("\r\n");
};

} // namespace vexProvCTBSageL50
