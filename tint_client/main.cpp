// cliMorvela: the tint formula client.
#include "Form1.h"
#include "Translations.h"
#include "PdfAllocator.h"
#include <QApplication>

int main(int argc, char** argv) {
    // The formula printouts and the maps go to PDF: the allocator is set up for its pages.
    ReportEngine::tuneAllocatorForPdf();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cliMorvela"));
    Ui::installQtTranslations();
    cliMorvela::Form1 janela;
    QObject::connect(&janela, &cliMorvela::Form1::Terminar, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(&janela, &cliMorvela::Form1::ArranqueFalhou, &app, [] { QCoreApplication::exit(1); },
                     Qt::QueuedConnection);
    janela.Arrancar();
    return app.exec();
}
