// cliMorvela: the tint formula client.
#include "Form1.h"
#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cliMorvela"));
    cliMorvela::Form1 janela;
    QObject::connect(&janela, &cliMorvela::Form1::Terminar, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(&janela, &cliMorvela::Form1::ArranqueFalhou, &app, [] { QCoreApplication::exit(1); },
                     Qt::QueuedConnection);
    janela.Arrancar();
    return app.exec();
}
