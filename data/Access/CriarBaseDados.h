#pragma once
// Builds a new Access database from a schema file (tables, columns, primary and secondary
// indexes, one entry a line) and then runs a file of default-value statements against it.
#include "Adox.h"
#include <QObject>
#include <QString>
#include <cstdint>

namespace vex_Acess {

// The kind of a schema line.
enum TipoLinha : int32_t { Tabela = 0, campo = 1, IndicePrincipal = 2, IndiceSecundario = 3 };

// One decoded schema line; only the fields of its kind are filled.
struct tpRegisto {
    TipoLinha tipoL = Tabela;
    QString Nome;
    QString TipoCampo;
    int16_t Tamanho = 0;
    bool Obrigatorio = false;
    QString PorDefeito;
    QString Descrição;
    QString CamposIndice1, CamposIndice2, CamposIndice3, CamposIndice4;
    QString CamposIndice5, CamposIndice6, CamposIndice7, CamposIndice8;
};

class CriarBaseDados : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Nome_BD MEMBER Nome_BD)
    Q_PROPERTY(QString Configuracao_BD MEMBER Configuracao_BD)
    Q_PROPERTY(QString PassWord_BD MEMBER PassWord_BD)
    Q_PROPERTY(QString PorDefeito_bd READ PorDefeito_bd WRITE setPorDefeito_bd)
public:
    explicit CriarBaseDados(QObject* parent = nullptr) : QObject(parent) {}
    ~CriarBaseDados() override;

    QString Nome_BD;            // database file to create
    QString Configuracao_BD;    // schema file
    QString PassWord_BD;        // database password, "" for none
    QString PorDefeito_bd() const { return m_porDefeito; }
    void setPorDefeito_bd(const QString& path) { m_porDefeito = path; }

    // Checks the files, builds the database and runs the default values. False when a check
    // fails, the database cannot be created or the user aborts the build; a failing
    // default-value statement raises its error.
    Q_INVOKABLE bool Criar_Base_Dados();
    // Decodes one schema line (already upper case and trimmed). Fewer fields than its kind
    // needs raise 9; a size that is not a number 13, out of range 6. An unknown kind word
    // shows a box and gives the empty record.
    tpRegisto Descodifica(const QString& texto);
    // Runs the default-values file line by line on the database last checked. True when the
    // file ran to its end, False when there was no file to run.
    Q_INVOKABLE bool ValorPorDefeito();

    // Largest schema or default-values file read (bytes).
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

private:
    bool Verificar_Ficheiros();
    bool Criar_Estrutura();
    QString connectionString() const;

    QString m_porDefeito;
    QString m_baseDados;      // recorded by the last check that passed
    QString m_configuracao;
    ADODB::ConnectionPtr m_connection;
};

// Shared by the builder and the compaction: paths as the user gave them ("\" or "/").
QString nativePath(const QString& path);
// An ordinary file: a regular file that is not hidden, named without wildcards.
bool isOrdinaryFile(const QString& path);
// Trim of the space character only.
QString trimSpaces(const QString& s);

} // namespace vex_Acess
