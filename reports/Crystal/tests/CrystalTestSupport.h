#pragma once
// Shared pieces of the runner tests: the fixtures, a database of articles, the engine's outputs
// recorded, the scripted services and the preview windows left open.
#include "ADODB.h"
#include "SaidasMotor.h"
#include "ScriptedServices.h"
#include <QList>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace vex_cristal { class fPreview; class modCrystal; }

namespace CrystalTeste {

QString dado(const QString& nome);

// An "Access" database (SQLite) with the table Artigos (Codigo, Nome, Preco) and three rows:
// A1 Parafuso 1,50; A2 Porca 0,25; A3 Anilha 0,10.
void criaArtigos(const QString& caminho);

// The engine's outputs as the runner called them; Export still writes (or mails) the file.
struct ChamadaPrintOut {
    bool prompt;
    std::optional<int> copias;
    bool agrupadas;
    QString impressora;
    int orientacao, papel;
};
class SaidasGravadas : public ReportRunner::SaidasMotor {
public:
    void PrintOut(CRAXDRT::Report& mapa, bool prompt, std::optional<int> copias, bool agrupadas) override;
    void PrinterSetup(CRAXDRT::Report& mapa, QWidget* dono) override;
    void Export(CRAXDRT::Report& mapa) override;
    QList<ChamadaPrintOut> impressoes;
    QList<QWidget*> configuracoes;   // the owner of each printer set-up
    int exportacoes = 0;
    // What the printer set-up changes (the user's choice).
    std::function<void(CRAXDRT::Report&)> naConfiguracao;
};

// The preview windows open now.
QList<vex_cristal::fPreview*> previews();

class Base : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A runner on `mapa` (a fixture's name) with the Access database of articles.
    std::shared_ptr<vex_cristal::modCrystal> runner(const QString& mapa);
    QStringList caixas() const;   // the prompts of the boxes shown

    std::unique_ptr<Ui::ScriptedServices> servicos;
    std::shared_ptr<SaidasGravadas> saidas;
    QTemporaryDir pasta;
    QString artigos;
    QByteArray xdgAntes;

private:
    QList<QPointer<QWidget>> antes_;   // the windows there before the test
};

} // namespace CrystalTeste
