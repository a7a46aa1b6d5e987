#pragma once
// The report viewer control of a host window: the host sets the report file, the SQL Server
// logon, the destination and the output settings, and VerMapa opens the report, logs every table
// of it and of its subreports on through SQLOLEDB, gives the parameters their values (in the
// request panel's order: ascending prompt, from index 1) and sends the report to the control's
// own viewer, a printer, a PDF file or an Excel file. Failures are shown in boxes and give False;
// the control raises no events.
//
// Saved properties: every property under its own name, a value equal to its default not kept;
// the password is read from older saved data but never written.
#include "CRAXDRT.h"
#include "Aparencia.h"
#include "PropertyBag.h"
#include "Variant.h"
#include <QFont>
#include <QWidget>
#include <memory>

namespace CrystalActiveXReportViewerLib10Ctl { class CrystalActiveXReportViewer; }

namespace RazarizUVI {

enum DestinoMapa : int32_t { d_Sair = -1, d_ecran = 0, d_Impressora = 1, d_PDF = 2, d_Excel = 3 };
enum Formato_Papel : int32_t { fp_A3 = 8, fp_A4 = 9, fp_A5 = 11 };
enum Orientacao_Folha : int32_t { of_DefenidaNoMapa = 0, of_Retrato = 1, of_Paisagem = 2 };

class Visualizador : public QWidget, public Ui::PersistentControl, public Aparencia {
    Q_OBJECT
    Q_PROPERTY(qint32 BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(qint32 ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabledProperty)
    Q_PROPERTY(short BackStyle READ BackStyle WRITE setBackStyle)
    Q_PROPERTY(short BorderStyle READ BorderStyle WRITE setBorderStyle)
    Q_PROPERTY(QString Servidor READ Servidor WRITE setServidor)
    Q_PROPERTY(VBA::Variant BaseDeDados READ BaseDeDados WRITE setBaseDeDados)
    Q_PROPERTY(QString Utilizador READ Utilizador WRITE setUtilizador)
    Q_PROPERTY(QString Password READ Password WRITE setPassword)
    Q_PROPERTY(QString NomeMapa READ NomeMapa WRITE setNomeMapa)
    Q_PROPERTY(qint32 Destino READ Destino WRITE setDestino)
    Q_PROPERTY(QString Nome_da_Impressora READ Nome_da_Impressora WRITE setNome_da_Impressora)
    Q_PROPERTY(qint32 Formato_do_papel READ Formato_do_papel WRITE setFormato_do_papel)
    Q_PROPERTY(qint32 Orientacao_da_folha READ Orientacao_da_folha WRITE setOrientacao_da_folha)
    Q_PROPERTY(short NumeroDeCopias READ NumeroDeCopias WRITE setNumeroDeCopias)
    Q_PROPERTY(QString NomeFicheiroPDF READ NomeFicheiroPDF WRITE setNomeFicheiroPDF)
    Q_PROPERTY(QString NomeFicheiroExcel READ NomeFicheiroExcel WRITE setNomeFicheiroExcel)

public:
    explicit Visualizador(QWidget* parent = nullptr);
    ~Visualizador() override;

    // BackColor, ForeColor, Enabled, Font, BackStyle, BorderStyle: see Aparencia.
    using Aparencia::setFont;
    QString Servidor() const { return m_servidor; }
    void setServidor(const QString& v) { m_servidor = v; changed("Servidor"); }
    VBA::Variant BaseDeDados() const { return m_baseDeDados; }
    void setBaseDeDados(const VBA::Variant& v) { m_baseDeDados = v; changed("BaseDeDados"); }
    QString Utilizador() const { return m_utilizador; }
    void setUtilizador(const QString& v) { m_utilizador = v; changed("Utilizador"); }
    QString Password() const { return m_password; }
    void setPassword(const QString& v) { m_password = v; changed("Password"); }
    QString NomeMapa() const { return m_nomeMapa; }
    void setNomeMapa(const QString& v) { m_nomeMapa = v; changed("NomeMapa"); }
    qint32 Destino() const { return m_destino; }
    void setDestino(qint32 v) { m_destino = v; changed("Destino"); }
    QString Nome_da_Impressora() const { return m_impressora; }
    void setNome_da_Impressora(const QString& v) { m_impressora = v; changed("Nome_da_Impressora"); }
    qint32 Formato_do_papel() const { return m_papel; }
    void setFormato_do_papel(qint32 v) { m_papel = v; changed("Formato_do_papel"); }
    qint32 Orientacao_da_folha() const { return m_orientacao; }
    void setOrientacao_da_folha(qint32 v) { m_orientacao = v; changed("Orientacao_da_folha"); }
    short NumeroDeCopias() const { return m_copias; }
    void setNumeroDeCopias(short v) { m_copias = v; changed("NumeroDeCopias"); }
    QString NomeFicheiroPDF() const { return m_pdf; }
    void setNomeFicheiroPDF(const QString& v) { m_pdf = v; changed("NomeFicheiroPDF"); }
    QString NomeFicheiroExcel() const { return m_excel; }
    void setNomeFicheiroExcel(const QString& v) { m_excel = v; changed("NomeFicheiroExcel"); }

    // Does nothing.
    Q_INVOKABLE void Refresh() {}
    // Opens, logs on, gives the values Parametros(1..n) and sends the report to Destino. False
    // when the report file is missing or a step failed (after its box). A destination other
    // than 0 to 3 sends nothing and gives True.
    Q_INVOKABLE bool VerMapa(VBA::VariantArray& Parametros);

    void InitProperties() override;
    void ReadProperties(const Ui::PropertyBag& bag) override;
    void WriteProperties(Ui::PropertyBag& bag) const override;

    CrystalActiveXReportViewerLib10Ctl::CrystalActiveXReportViewer* visualizadorCrystal() const { return m_viewer; }
    CRAXDRT::ReportPtr mapa() const { return m_mapa; }

signals:
    // A property was written (a design-time host saves it).
    void PropertyChanged(const QString& name);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void changed(const char* name) { emit PropertyChanged(QString::fromLatin1(name)); }
    void mudou(const char* nome) override { changed(nome); }
    bool abrirMapa();
    bool ligarMapaBaseDados();
    void ligarTabelas(CRAXDRT::Database& bd);
    void atribuiParametros(const VBA::VariantArray& parametros);
    void imprime();
    void exporta(int formato, QString& ficheiro);

    QString m_servidor;
    VBA::Variant m_baseDeDados = QString();
    QString m_utilizador, m_password;
    QString m_nomeMapa = QStringLiteral("\"");
    qint32 m_destino = d_ecran;
    QString m_impressora;
    qint32 m_papel = fp_A4, m_orientacao = of_DefenidaNoMapa;
    short m_copias = 1;
    QString m_pdf, m_excel;

    std::unique_ptr<CRAXDRT::Application> m_aplicacao;
    CRAXDRT::ReportPtr m_mapa;
    CrystalActiveXReportViewerLib10Ctl::CrystalActiveXReportViewer* m_viewer;
};

} // namespace RazarizUVI
