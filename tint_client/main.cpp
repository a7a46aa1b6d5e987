// cliMorvela: the tint formula client.
#include "Form1.h"
#include "Translations.h"
#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cliMorvela"));
    Ui::installQtTranslations();
    cliMorvela::Form1 janela;
    QObject::connect(&janela, &cliMorvela::Form1::Terminar, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (!janela.Form_Load()) return 1;
    janela.show();
    return app.exec();
}
