// The bare side of the start-up benchmark: a Qt program that shows one empty QWidget window of
// the size given on its command line (width, height), centred, with the same caption.
#include <QApplication>
#include <QScreen>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(QStringLiteral("Morvela"));
    w.resize(argc > 2 ? QString::fromLocal8Bit(argv[1]).toInt() : 640, argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 480);
    if (const QScreen* s = w.screen()) w.move(s->availableGeometry().center() - w.rect().center());
    w.show();
    return app.exec();
}
