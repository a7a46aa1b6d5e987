// Qt's printing module comes with the printer service's first use, not with the services: a
// window that never prints does not map it. This program links only the services, so what its
// children map is what the library brings.
#include "Services.h"
#include "TestSupport.h"
#include <QFile>

namespace {

bool printingMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    EXPECT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray now = maps.readAll();
    EXPECT_FALSE(now.isEmpty());
    EXPECT_EQ(now.contains("libQt6PrintSupport.so"), now.contains("libveltrix_platform_uiprint.so"));
    return now.contains("libQt6PrintSupport.so");
}

// A fresh process: the other services used, then the printer service.
VELTRIX_CHILD_TEST(PrinterLoadChild, LoadedWithTheFirstUse) {
    EXPECT_FALSE(printingMapped());
    (void)Ui::Services::messageBox();
    (void)Ui::Services::fileDialog();
    // The real service, not the test main's scripted one.
    const std::shared_ptr<Ui::PrinterService> scripted = Ui::Services::install(std::shared_ptr<Ui::PrinterService>());
    Ui::PrinterService& printer = Ui::Services::printer();
    EXPECT_FALSE(printingMapped());
    const QString predefinida = printer.defaultPrinter();
    const QStringList impressoras = printer.printers();
    if (!predefinida.isEmpty()) EXPECT_TRUE(impressoras.contains(predefinida)) << predefinida.toStdString();
    EXPECT_TRUE(printingMapped());
    Ui::Services::install(scripted);
}

TEST(PrinterLoad, LoadedWithTheFirstUse) {
    EXPECT_EQ(TestSupport::runSelves(QStringLiteral("PrinterLoadChild.LoadedWithTheFirstUse"), {{}}), QList<int>{0});
}

} // namespace
