// The API error log's block and its append to the log file.
#include "LogErrosApi.h"
#include "AppendFile.h"
#include "Clock.h"
#include "Format.h"
#include "Text1252.h"
#include "VbError.h"
#include <QFileInfo>

namespace VeltrixNextApi {

namespace {
// Adding n spaces before the cut fills a short text and cuts a long one in one step: with n = 5,
// "AB" becomes "AB" and three spaces, and "ABCDEFG" becomes "ABCDE".
QString pad(const QString& x, int n) { return (x + QString(n, u' ')).left(n); }
// The mirror of pad, for right-aligned columns: 42 with n = 5 gives three spaces and "42".
QString rpad(const QString& x, int n) { return (QString(n, u' ') + x).right(n); }
QString num(const VBA::Variant& x) { return VBA::Format(x, QStringLiteral("########,##")); }
// Leading and trailing spaces only: tabs and other blanks are the value's own.
QString trim(const QString& x)
{
    // b and e bound the part kept, e excluded. In a text of spaces alone b runs up to e, the
    // second loop does not start, and the result is empty.
    qsizetype b = 0, e = x.size();
    while (b < e && x[b] == u' ') ++b;
    while (e > b && x[e - 1] == u' ') --e;
    return x.mid(b, e - b);
}
} // namespace

bool LogErrosApi::LinAdd(int16_t& iLin, QString& sArt, QString& sNom, double& dPr, double& dQnt, QString& sArm)
{
    const QString key = QString::number(iLin);
    // This test comes before the first Add, so a repeated number raises while the five collections
    // still hold the same set of keys. blockLines relies on that: it checks m_linArt alone before
    // reading the price, quantity and warehouse.
    if (m_linArt.Contains(key)) VBA::Raise(VBA::errKeyAlreadyAssociated, QStringLiteral("LogErrosApi"));
    m_linArt.Add(sArt, key);
    m_linNom.Add(sNom, key);
    m_linPr.Add(dPr, key);
    m_linQnt.Add(dQnt, key);
    m_linArm.Add(sArm, key);
    return false;
}

bool LogErrosApi::HdrAdd(QString& sValor, QString& sNome)
{
    // Names and values must grow together, because blockLines pairs them by position and not by
    // key.
    if (m_hdrNames.Contains(sNome)) VBA::Raise(VBA::errKeyAlreadyAssociated, QStringLiteral("LogErrosApi"));
    m_hdrNames.Add(sNome, sNome);
    m_hdrValues.Add(sValor, sNome);
    return false;
}

QStringList LogErrosApi::blockLines() const
{
    const QString rule(120, u'-');
    const QDateTime now = clock::now();
    QStringList out;
    out << rule << QStringLiteral("----- ") + now.toString(QStringLiteral("dd-MM-yyyy HH:mm:ss")) << rule;
    out << m_txt.left(120) << QString();
    out << QStringLiteral("No Modulo ") + pad(m_modulo, 15) + QStringLiteral("Rotina ") + pad(m_rotina, 30)
               + QStringLiteral(" Operação ") + pad(m_operacao, 30);
    out << QString();
    for (int i = 1; i <= m_hdrNames.Count(); ++i)
        out << pad(VBA::CStr(m_hdrNames.Item(i)), 20) + QStringLiteral(" = ") + VBA::CStr(m_hdrValues.Item(i));
    out << QString();
    out << QStringLiteral("Linha Artigo               Pr.Un        Qnt Arm");
    for (int i = 1; i <= m_linArt.Count(); ++i) {
        // Each value is found by the line number; a number not added leaves its parts out.
        const QString key = QString::number(i);
        QString row = rpad(QString::number(i), 5);
        // Lines added as 0 and 1 give a count of 2, so rows 1 and 2 are written: row 1 has its
        // values and row 2 only its number.
        if (m_linArt.Contains(key)) {
            row += u' ' + pad(trim(VBA::CStr(m_linArt.Item(key))), 15) + u' ';
            row += rpad(num(m_linPr.Item(key)), 10) + u' ';
            row += rpad(num(m_linQnt.Item(key)), 10) + u' ';
            row += VBA::CStr(m_linArm.Item(key));
        }
        out << row;
    }
    out << QString();
    // With no lots object the whole section is left out, but an object without entries still gets
    // the title, the head and the closing empty line.
    if (m_lotes) {
        out << QStringLiteral("Lotes") << QStringLiteral("Lote            Artigo                 Qnt      Linha");
        for (const auto& lots : *m_lotes)
            for (const auto& lot : *lots)
                out << pad(trim(lot->Lote()), 15) + u' ' + pad(trim(lot->Artigo()), 15) + u' '
                           + rpad(num(lot->Quantidade()), 10) + u' ' + rpad(num(int16_t(lot->Linha())), 10) + u' ';
        out << QString();
    }
    return out;
}

bool LogErrosApi::Save(const QString& sPerc)
{
    try {
        QString folder = sPerc;
        // After this the separator test below needs only "/": "logs\" becomes "logs/" and gets no
        // second one.
        folder.replace(u'\\', u'/');
        // An empty folder is the current one; the log never lands at the root.
        if (folder.isEmpty()) folder = QStringLiteral(".");
        if (!QFileInfo(folder).isDir()) return false;
        const QString path = (folder.endsWith(u'/') ? folder : folder + u'/') + fileName();
        // The block is built and encoded in full before appendBlock is called, so an error while
        // formatting a value leaves the file untouched.
        VBA::appendBlock(path, VBA::Cp1252::encode(VBA::Cp1252::joinLines(blockLines())));
    } catch (...) {   // the log never stops the operation that writes it
    }
    // Success and failure both answer false, so a caller can't tell from the result whether the
    // block was written.
    return false;
}

} // namespace VeltrixNextApi
