/*
 * Has the Jet engine write a compacted copy into the database's own folder, measures both files,
 * and then renames the copy over the database. A message box reports the size reduction. A
 * VBA::Error raised on the way, by the engine or by the checks here, ends in an error box and a
 * false result.
 */
#include "Compactar.h"
#include "Adox.h"
#include "ConnectionString.h"
#include "CriarBaseDados.h"
#include "Format.h"
#include "Services.h"
#include "VbError.h"
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace vex_Acess {

namespace {

const QString kCompactTitle = QStringLiteral("Compactação de Base de Dados Acess");

QString jetString(const QString& path, const QString& password, bool engineType)
{
    ADODB::ConnectionStringParts parts;
    parts.set(QStringLiteral("Provider"), QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
    parts.set(QStringLiteral("Data Source"), path);
    parts.set(QStringLiteral("Jet OLEDB:Database Password"), password);
    // The caller sets this for the copy being written, not for the database being read.
    if (engineType) parts.set(QStringLiteral("Jet OLEDB:Engine Type"), QStringLiteral("5"));
    return parts.toString();
}

qint64 fileSize(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.exists()) VBA::Raise(53);
    return fi.size();
}

} // namespace

QString Compactar::PastaDoFicheiro(const QString& path)
{
    // Both separators count, whichever comes last: "C:\dados\loja.mdb" gives "C:\dados\".
    const qsizetype i = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return i < 0 ? QString() : path.left(i + 1);
}

QString Compactar::reductionText(qint64 oldSize, qint64 newSize)
{
    if (oldSize == newSize) return QStringLiteral("0%");
    // Equal sizes have already returned, so an old size of 0 means growth and is fixed at -1 to
    // avoid the division. From 1000 to 250 bytes the fraction is 0.75.
    const double fraction = oldSize == 0 ? -1.0 : 1.0 - double(newSize) / double(oldSize);
    return VBA::Format(VBA::Variant(fraction), QStringLiteral("##0.00%"));
}

bool Compactar::compactar()
{
    auto engine = JRO::JetEngine::create();
    try {
        const QString database = Base_de_Dados;
        const QString copy = PastaDoFicheiro(database) + QStringLiteral("backup.mdb");
        engine->CompactDatabase(jetString(database, PassWord, false), jetString(copy, PassWord, true));
        // Both sizes must be read before the rename, because afterwards the copy's name is gone
        // and the database's name leads to the new file.
        const qint64 oldSize = fileSize(nativePath(database));
        const qint64 newSize = fileSize(nativePath(copy));
        const QString reduction = reductionText(oldSize, newSize);
        QCoreApplication::processEvents();
        // The copy takes the database's name in one step: the old file is never missing.
        if (std::rename(QFile::encodeName(nativePath(copy)).constData(), QFile::encodeName(nativePath(database)).constData()) != 0)
            VBA::Raise(75);
        Ui::MsgBox(QStringLiteral("A base de dados ") + Base_de_Dados + QStringLiteral(" foi compactada.\r\nRedução de ") + reduction,
                   Ui::vbOKOnly | Ui::vbInformation, kCompactTitle);
        return true;
    } catch (const VBA::Error& e) {
        // A number that is not negative gets a leading space in the place of the sign, as Str does
        // in Visual Basic.
        const QString number = e.Number() < 0 ? QString::number(e.Number()) : u' ' + QString::number(e.Number());
        Ui::MsgBox(QStringLiteral("Não foi possivel compactar a base de dados ") + Base_de_Dados + QStringLiteral("\r\n") + number +
                       QStringLiteral(" - ") + e.Description(),
                   Ui::vbOKOnly | Ui::vbCritical, kCompactTitle);
        return false;
    }
}

} // namespace vex_Acess
