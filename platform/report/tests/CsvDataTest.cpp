// The renderer's CSV data: values typed by the table's fields, and values a field does not take
// refused with the value shown escaped.
#include "CsvData.h"
#include "ReportErrors.h"
#include "TestSupport.h"
#include <QBuffer>
#include <gtest/gtest.h>

using namespace ReportEngine;

namespace {

TableDef pedidos() {
    TableDef t;
    t.name = QStringLiteral("Pedidos");
    t.fields = {{QStringLiteral("Numero"), ColumnType::Long, 4},
                {QStringLiteral("Valor"), ColumnType::Number, 8},
                {QStringLiteral("Data"), ColumnType::Date, 8},
                {QStringLiteral("Cliente"), ColumnType::String, 30},
                {QStringLiteral("Preco"), ColumnType::Currency, 8}};
    return t;
}

ADODB::RecordsetPtr read(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    return readCsvData(pedidos(), buffer);
}

// The message of the error that reading `csv` raises (a type mismatch), or "" when it reads.
QString refusal(const QByteArray& csv) {
    try {
        read(csv);
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), VBA::errTypeMismatch);
        return e.Description();
    }
    return {};
}

TEST(CsvData, ValuesAreReadAsTheirFieldsTypes) {
    const auto rs = read("Numero,Valor,Data,Cliente,Extra\r\n"
                         "7,1234.5,2024-03-31,\"Silva, Lda\",x\r\n"
                         "\r\n"
                         "8,-0.25,,\"dito \"\"aspas\"\"\",\n");
    ASSERT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(rs->value(QStringLiteral("Numero")), VBA::Variant(7));
    EXPECT_EQ(rs->value(QStringLiteral("Valor")), VBA::Variant(1234.5));
    EXPECT_EQ(rs->value(QStringLiteral("Data")), VBA::Variant(VBA::DateSerial(2024, 3, 31)));
    EXPECT_EQ(rs->value(QStringLiteral("Cliente")), VBA::Variant(QStringLiteral("Silva, Lda")));
    rs->MoveNext();
    EXPECT_EQ(rs->value(QStringLiteral("Valor")), VBA::Variant(-0.25));
    EXPECT_TRUE(rs->value(QStringLiteral("Data")).isNull());
    EXPECT_EQ(rs->value(QStringLiteral("Cliente")), VBA::Variant(QStringLiteral("dito \"aspas\"")));
}

TEST(CsvData, ValuesTheFieldDoesNotTakeAreRefusedAndShownEscaped) {
    struct Case { QByteArray cell; const char* column; QString shown; };
    const Case cases[] = {
        {"nan", "Valor", QStringLiteral("'nan'")},
        {"NaN", "Valor", QStringLiteral("'NaN'")},
        {"inf", "Valor", QStringLiteral("'inf'")},
        {"-inf", "Valor", QStringLiteral("'-inf'")},
        {"Infinity", "Valor", QStringLiteral("'Infinity'")},
        {"1e999", "Valor", QStringLiteral("'1e999'")},
        {"12x", "Numero", QStringLiteral("'12x'")},
        {"nan", "Preco", QStringLiteral("'nan'")},
        {"inf", "Preco", QStringLiteral("'inf'")},
        {"1e309", "Preco", QStringLiteral("'1e309'")},
        {"1e15", "Preco", QStringLiteral("'1e15'")},
        {QByteArray("\x01\x1b[2J\x7f", 6), "Valor", QStringLiteral("'\\x01\\x1b[2J\\x7f'")},
        {QByteArray("a\x00" "b", 3), "Numero", QStringLiteral("'a\\x00b'")},
        {"\xff\xfe", "Data", QStringLiteral("'\\ufffd\\ufffd'")},
        {"it's", "Data", QStringLiteral("'it\\'s'")},
        {QByteArray(100, '9') + "z", "Numero", QStringLiteral("'") + QString(60, u'9') + QStringLiteral("...")},
    };
    for (const Case& c : cases) {
        const QString text = refusal(QByteArray(c.column) + "\n\n" + c.cell + "\n");
        EXPECT_EQ(text, QStringLiteral("valor %1 inválido na linha 3 do ficheiro de dados").arg(c.shown)) << c.cell.toHex().constData();
        for (const QChar ch : text) EXPECT_TRUE(ch.isPrint()) << "unprintable U+" << std::hex << int(ch.unicode());
    }
}

TEST(CsvData, AHeaderNameThatIsNotPrintableIsRefusedAndShownEscaped) {
    struct Case { QByteArray header; QString shown; };
    const Case cases[] = {
        {QByteArray("\x00\x00" "Co", 4), QStringLiteral("'\\x00\\x00Co'")},
        {"Numero,,Valor", QStringLiteral("''")},
        {"Cli\x1b[1mente", QStringLiteral("'Cli\\x1b[1mente'")},
    };
    for (const Case& c : cases) {
        const QString text = refusal(c.header + "\n" + QByteArray(300, 'x') + "\n");
        EXPECT_EQ(text, QStringLiteral("nome de campo %1 inválido no ficheiro de dados").arg(c.shown)) << c.header.toHex().constData();
    }
}


// The error a file beyond the limits raises, as "number: description"; "" when it reads.
QString limitRefusal(const QByteArray& csv) {
    TableDef t;
    t.name = QStringLiteral("Notas");
    t.fields = {{QStringLiteral("Numero"), ColumnType::Long, 4}, {QStringLiteral("Texto"), ColumnType::Memo, 0}};
    QByteArray copy = csv;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    try {
        readCsvData(t, buffer);
    } catch (const VBA::Error& e) {
        return QString::number(e.Number()) + ": " + e.Description();
    }
    return {};
}

// Each limit holds at its value and refuses one beyond, naming the limit; the files are written
// as a spreadsheet writes them (CRLF, quoted text).
TEST(CsvData, FilesBeyondTheLimitsAreRefusedNamingTheLimit) {
    const QString data = QString::number(errData) + ": ";
    const QByteArray value(CsvLimits::MaxValueChars, 'x');
    EXPECT_EQ(limitRefusal("Numero,Texto\r\n1,\"" + value + "\"\r\n"), "");
    EXPECT_EQ(limitRefusal("Numero,Texto\r\n1,ok\r\n2,\"" + value + "y\"\r\n"),
              data + "valor com mais de 65535 caracteres na linha 3 do ficheiro de dados");

    // A line of short values: the values beyond the header's are passed over, but read.
    const auto line = [](int chars) { return "1," + QByteArray(chars - 2, ','); };
    EXPECT_EQ(limitRefusal("Numero\r\n" + line(CsvLimits::MaxLineChars) + "\r\n"), "");
    EXPECT_EQ(limitRefusal("Numero\r\n\r\n" + line(CsvLimits::MaxLineChars + 1) + "\r\n"),
              data + "linha 3 do ficheiro de dados com mais de 1048576 caracteres");
    EXPECT_EQ(limitRefusal("Numero\n" + line(CsvLimits::MaxLineChars + 1)),   // no line end
              data + "linha 2 do ficheiro de dados com mais de 1048576 caracteres");

    QByteArray header = "Numero";
    for (int c = 1; c < CsvLimits::MaxColumns; ++c) header += ",C" + QByteArray::number(c);
    EXPECT_EQ(limitRefusal(header + "\r\n1\r\n"), "");
    EXPECT_EQ(limitRefusal(header + ",Mais\r\n1\r\n"), data + "ficheiro de dados com mais de 255 colunas");

    // Rows: ten times a big month of orders reads; one row more than the limit does not.
    QByteArray rows = QByteArray("Numero,Texto\r\n") + QByteArray("7,\"Tinta \"\"A\"\", 5 l\"\r\n").repeated(100000);
    EXPECT_EQ(limitRefusal(rows), "");
    rows = "Numero\r\n" + QByteArray("1\r\n").repeated(CsvLimits::MaxRows);
    EXPECT_EQ(limitRefusal(rows), "");
    EXPECT_EQ(limitRefusal(rows + "\r\n\r\n"), "");   // empty lines are no rows
    EXPECT_EQ(limitRefusal(rows + "2\r\n"), data + "ficheiro de dados com mais de 1000000 linhas");
    rows.clear();

    // The whole file: lines at their limit whose values past the header's are not kept.
    const QByteArray wide = "1," + (QByteArray(60000, 'x') + ',').repeated(17) + "\r\n";
    const qint64 perLine = wide.size() - 1;   // CRLF reads as one line end
    QByteArray big = "Numero\r\n" + wide.repeated(int((CsvLimits::MaxChars - 7) / perLine));
    EXPECT_EQ(limitRefusal(big), "");
    big += wide;
    EXPECT_EQ(limitRefusal(big), data + "ficheiro de dados com mais de 67108864 caracteres");
}

} // namespace
