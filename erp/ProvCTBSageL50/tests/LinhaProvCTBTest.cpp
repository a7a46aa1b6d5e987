// Entry lines: records compared byte for byte with tests/data (under the Portuguese and the
// English profile), the texts of every refusal and shortening, the date check, and Escrever.
#include "cLinhaProvCTB.h"

#include "FileNumbers.h"
#include "Locale.h"
#include "TestSupport.h"
#include "Text1252.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace VBA;
using vexProvCTBSageL50::cLinhaProvCTB;

namespace {

// A file that cannot be read gives an empty array, so callers check the size first and stop there
// instead of failing on every record.
QByteArray fixture(const QString& name) {
    QFile f(TestSupport::dataDir() + QLatin1Char('/') + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The record as it stands on disk. Windows-1252 takes one byte per character, so offsets in the
// text and in the bytes agree.
QByteArray recordOf(const cLinhaProvCTB& line) { return Cp1252::encode(line.FormataParaEscrita()); }

// What a line reported, in order; for Aviso also the value stored when it was raised.
struct Events {
    // Both handlers hold `this`, so an Events must not be copied or moved, and its line must not
    // report once it is gone. The tests declare it after the line and in the same scope.
    explicit Events(cLinhaProvCTB& line, std::function<QString()> stored = {}) {
        QObject::connect(&line, &cLinhaProvCTB::Erro, [this](int n, const QString& text) {
            numbers << n;
            erros << text;
        });
        // `numbers` is shared by both signals, so an empty list means that neither an error nor a
        // notice was reported.
        QObject::connect(&line, &cLinhaProvCTB::Aviso, [this, stored](int n, const QString& text) {
            numbers << n;
            avisos << text;
            // Called while the setter is still running, so it shows whether the shortened value
            // was stored before the notice went out.
            if (stored) storedAtAviso << stored();
        });
    }
    QList<int> numbers;
    QStringList erros, avisos, storedAtAviso;
};

// Both profiles are held to the same bytes, so a record that followed the locale's number format
// would fail under at least one of them.
const QList<LocaleProfile> kProfiles = {LocaleProfile::portuguese(), LocaleProfile::english()};

} // namespace

TEST(LinhaProvCTB, ANewLineWritesItsDefaults) {
    cLinhaProvCTB line;
    EXPECT_EQ(line.NumeroDecimais(), 0);
    EXPECT_EQ(line.Livre(), "   ");
    EXPECT_EQ(line.CrLf(), "\r\n");
    const QByteArray golden = fixture("new-line.txt");
    ASSERT_EQ(golden.size(), 95);
    for (const auto& profile : kProfiles) {
        // Set only for this turn of the loop. The line was built outside it, so only the
        // formatting runs under the profile.
        ScopedLocale pinned(profile);
        EXPECT_EQ(recordOf(line), golden) << profile.name.toStdString();
    }
}

// Case i is compared with the 95 bytes at i * 95 in the fixture, so the order of the cases is part
// of the test: "Diario 1" is at index 12 and is read from byte 1140. A case added, removed or
// moved here needs the same change in field-cases.txt.
TEST(LinhaProvCTB, FieldCasesMatchTheGoldenRecords) {
    using L = cLinhaProvCTB;
    struct Case { const char* name; std::function<void(L&)> write; };
    // Number limits are tested on both sides: Diario takes 1 and 999 and refuses 0 and 1000. The
    // cases that keep an old date or amount write a good value first, since on a new line a
    // refusal could not be told from a reset to the default.
    const Case cases[] = {
        {"DataMov 31-12-2011 written with points", [](L& l) { l.setDataMov("31-12-2011"); }},
        {"DataMov month 13 (closing)", [](L& l) { l.setDataMov("01.13.2011"); }},
        {"DataMov month 00 (opening)", [](L& l) { l.setDataMov("01.00.2011"); }},
        {"DataMov month 15", [](L& l) { l.setDataMov("15.15.2011"); }},
        {"DataMov month 16 refused", [](L& l) { l.setDataMov("01.16.2011"); }},
        {"DataMov 31.02 rolls over", [](L& l) { l.setDataMov("31.02.2011"); }},
        {"DataMov first day of year 100", [](L& l) { l.setDataMov("01.01.0100"); }},
        {"DataMov day 0 of year 100 refused", [](L& l) { l.setDataMov("00.01.0100"); }},
        {"DataMov last day of 9999", [](L& l) { l.setDataMov("31.12.9999"); }},
        {"DataMov past 9999 refused", [](L& l) { l.setDataMov("32.12.9999"); }},
        {"DataMov two-digit year padded", [](L& l) { l.setDataMov("01.01.11"); }},
        {"DataMov refusal keeps the old date", [](L& l) { l.setDataMov("01.01.2011"); l.setDataMov("01.16.2011"); }},
        {"Diario 1", [](L& l) { l.setDiario(1); }},
        {"Diario 999", [](L& l) { l.setDiario(999); }},
        {"Diario 0 refused", [](L& l) { l.setDiario(0); }},
        {"Diario 1000 refused", [](L& l) { l.setDiario(1000); }},
        {"NumeroDiario 1", [](L& l) { l.setNumeroDiario(1); }},
        {"NumeroDiario 999999", [](L& l) { l.setNumeroDiario(999999); }},
        {"NumeroDiario 0 refused", [](L& l) { l.setNumeroDiario(0); }},
        {"NumeroDiario 1000000 refused", [](L& l) { l.setNumeroDiario(1000000); }},
        {"CodigoDocumento 1", [](L& l) { l.setCodigoDocumento(1); }},
        {"CodigoDocumento 999", [](L& l) { l.setCodigoDocumento(999); }},
        {"CodigoDocumento 0 refused", [](L& l) { l.setCodigoDocumento(0); }},
        {"CodigoDocumento 1000 refused", [](L& l) { l.setCodigoDocumento(1000); }},
        {"NumeroDocumento 1", [](L& l) { l.setNumeroDocumento(1); }},
        {"NumeroDocumento 9999999", [](L& l) { l.setNumeroDocumento(9999999); }},
        {"NumeroDocumento 0 refused", [](L& l) { l.setNumeroDocumento(0); }},
        {"NumeroDocumento 10000000 refused", [](L& l) { l.setNumeroDocumento(10000000); }},
        {"Valor 0.5", [](L& l) { l.setValor(0.5); }},
        {"Valor 1234.5", [](L& l) { l.setValor(1234.5); }},
        {"Valor 99999999.99 fills the field", [](L& l) { l.setValor(99999999.99); }},
        {"Valor 0", [](L& l) { l.setValor(0); }},
        {"Valor -0.01 refused", [](L& l) { l.setValor(-0.01); }},
        {"Valor 100000000 refused", [](L& l) { l.setValor(100000000); }},
        {"Valor refusal keeps the old amount", [](L& l) { l.setValor(1234.5); l.setValor(100000000); }},
        {"SinalDebCred d", [](L& l) { l.setSinalDebCred("d"); }},
        {"SinalDebCred c", [](L& l) { l.setSinalDebCred("c"); }},
        {"SinalDebCred X refused", [](L& l) { l.setSinalDebCred("X"); }},
        {"GrupoTerceiros 1", [](L& l) { l.setGrupoTerceiros(1); }},
        {"GrupoTerceiros 9", [](L& l) { l.setGrupoTerceiros(9); }},
        {"GrupoTerceiros 0 refused", [](L& l) { l.setGrupoTerceiros(0); }},
        {"GrupoTerceiros 10 refused", [](L& l) { l.setGrupoTerceiros(10); }},
        {"NumeroTerceiro 1", [](L& l) { l.setNumeroTerceiro(1); }},
        {"NumeroTerceiro 32500", [](L& l) { l.setNumeroTerceiro(32500); }},
        {"NumeroTerceiro 0 refused", [](L& l) { l.setNumeroTerceiro(0); }},
        {"NumeroTerceiro 32501 refused", [](L& l) { l.setNumeroTerceiro(32501); }},
        {"Conta of 11 characters cut", [](L& l) { l.setConta("12345678901"); }},
        {"Conta 21 padded", [](L& l) { l.setConta("21"); }},
        {"Descricao with Windows-1252 accents",
         [](L& l) { l.setDescricaoMovimento(QString::fromUtf8("Liquidação café é")); }},
        {"Descricao with control characters and characters outside the code page",
         [](L& l) { l.setDescricaoMovimento(QString::fromUtf8("Ab\t\nc€\rdłe😀")); }},
        {"Rubrica and CentroCusto", [](L& l) { l.setRubrica("RUB123"); l.setCentroCusto("CC"); }},
    };
    const QByteArray golden = fixture("field-cases.txt");
    // Ties the number of cases to the fixture, whose records stand back to back. An assert,
    // because with a wrong size the comparisons below would be against shifted or missing records.
    ASSERT_EQ(golden.size(), qsizetype(std::size(cases)) * 95);
    for (const auto& profile : kProfiles) {
        ScopedLocale pinned(profile);
        for (size_t i = 0; i < std::size(cases); ++i) {
            // A new line for each case, so that no field written by one case shows up in the
            // record of the next.
            cLinhaProvCTB line;
            cases[i].write(line);
            EXPECT_EQ(recordOf(line), golden.mid(qsizetype(i) * 95, 95))
                << cases[i].name << " (" << profile.name.toStdString() << ")";
        }
    }
}

// For each checked field, a good value is written, then a bad one; the bad one must report its
// text once and leave the good one readable.
TEST(LinhaProvCTB, RefusalsReportTheirTextAndKeepTheOldValue) {
    using L = cLinhaProvCTB;
    struct Case {
        const char* text;
        std::function<void(L&)> good, bad;
        std::function<QString(const L&)> read;
    };
    // Some bad values go beyond plain limits. NaN compares false with both ends of a range, so a
    // check written only as "below 0 or above the maximum" would let it through. "d " fails for
    // its trailing blank, as "d" alone is accepted.
    const Case cases[] = {
        {"Data inválida.", [](L& l) { l.setDataMov("01.02.2011"); }, [](L& l) { l.setDataMov("01-16-2011"); },
         [](const L& l) { return l.DataMov(); }},
        {"Código de Diário inválido. [1..999].", [](L& l) { l.setDiario(5); }, [](L& l) { l.setDiario(-5); },
         [](const L& l) { return QString::number(l.Diario()); }},
        {"Numero de Diário inválido. [1..999999].", [](L& l) { l.setNumeroDiario(5); },
         [](L& l) { l.setNumeroDiario(-5); }, [](const L& l) { return QString::number(l.NumeroDiario()); }},
        {"Código de Documento inválido. [1..999].", [](L& l) { l.setCodigoDocumento(5); },
         [](L& l) { l.setCodigoDocumento(1000); }, [](const L& l) { return QString::number(l.CodigoDocumento()); }},
        {"Numero de Documento inválido. [1..9999999].", [](L& l) { l.setNumeroDocumento(5); },
         [](L& l) { l.setNumeroDocumento(-1); }, [](const L& l) { return QString::number(l.NumeroDocumento()); }},
        {"Valor de Movimento inválido. [0..99999999.99].", [](L& l) { l.setValor(5); },
         [](L& l) { l.setValor(std::nan("")); }, [](const L& l) { return QString::number(l.Valor()); }},
        {"Sinal de Dédito ou Crédito inválido. [D,C].", [](L& l) { l.setSinalDebCred("C"); },
         [](L& l) { l.setSinalDebCred("d "); }, [](const L& l) { return l.SinalDebCred(); }},
        {"Grupo de Terceiros inválido. [1..9].", [](L& l) { l.setGrupoTerceiros(5); },
         [](L& l) { l.setGrupoTerceiros(0); }, [](const L& l) { return QString::number(l.GrupoTerceiros()); }},
        {"Numero de Terceiros inválido. [1..32500].", [](L& l) { l.setNumeroTerceiro(5); },
         [](L& l) { l.setNumeroTerceiro(0); }, [](const L& l) { return QString::number(l.NumeroTerceiro()); }},
    };
    for (const auto& c : cases) {
        cLinhaProvCTB line;
        c.good(line);
        const QString before = c.read(line);
        // Connected after the good write, so that only what the bad one reports is recorded.
        Events events(line);
        c.bad(line);
        // Comparing the whole list also catches a text reported twice.
        EXPECT_EQ(events.erros, QStringList{QString::fromUtf8(c.text)});
        EXPECT_EQ(events.numbers, QList<int>{1}) << c.text;
        EXPECT_TRUE(events.avisos.isEmpty()) << c.text;
        EXPECT_EQ(c.read(line), before) << c.text;
    }
}

// Over-long texts are not refused: they are cut to the field's width, stored and reported through
// Aviso.
TEST(LinhaProvCTB, LongTextsAreStoredShortenedThenReported) {
    using L = cLinhaProvCTB;
    struct Case {
        const char* text;
        int width;
        std::function<void(L&, const QString&)> write;
        std::function<QString(const L&)> read;
    };
    const Case cases[] = {
        {"Tamanho da conta truncado a 10 posições.", 10, [](L& l, const QString& v) { l.setConta(v); },
         [](const L& l) { return l.Conta(); }},
        {"Tamanho da descrição do movimento truncado a 20 posições.", 20,
         [](L& l, const QString& v) { l.setDescricaoMovimento(v); }, [](const L& l) { return l.DescricaoMovimento(); }},
        {"Tamanho da rubrica truncado a 6 posições.", 6, [](L& l, const QString& v) { l.setRubrica(v); },
         [](const L& l) { return l.Rubrica(); }},
        {"Tamanho do centro de custo truncado a 6 posições.", 6, [](L& l, const QString& v) { l.setCentroCusto(v); },
         [](const L& l) { return l.CentroCusto(); }},
    };
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    for (const auto& c : cases) {
        cLinhaProvCTB line;
        // The reader passed here is run at each notice and fills storedAtAviso.
        Events events(line, [&] { return c.read(line); });
        c.write(line, letters.left(c.width));              // exactly the width: silent
        EXPECT_EQ(c.read(line), letters.left(c.width));
        EXPECT_TRUE(events.numbers.isEmpty()) << c.text;
        // One character too many: for a width of 10, "ABCDEFGHIJK" must be stored as "ABCDEFGHIJ".
        c.write(line, letters.left(c.width + 1));
        EXPECT_EQ(events.avisos, QStringList{QString::fromUtf8(c.text)});
        EXPECT_EQ(events.storedAtAviso, QStringList{letters.left(c.width)}) << c.text;
        EXPECT_EQ(events.numbers, QList<int>{1}) << c.text;
        // cLinhasProcCTB::Add listens to Erro alone, so a shortening reported there would make it
        // refuse the line.
        EXPECT_TRUE(events.erros.isEmpty()) << c.text;
    }
    cLinhaProvCTB line;                                    // DataMov is cut without a report
    Events events(line);
    line.setDataMov("31.12.2011 e mais");
    EXPECT_EQ(line.DataMov(), "31.12.2011");
    EXPECT_TRUE(events.numbers.isEmpty());
}

// The line's own date check is looser than that of cLinhasProcCTB::Add: "1x/01/2011" is taken
// here, but Add refuses it for not being digits and points.
TEST(LinhaProvCTB, DatePartsAreReadAsLeadingNumbers) {
    struct Case { const char* input; const char* stored; };   // stored nullptr: refused
    const Case cases[] = {
        {" 1. 1.2011", " 1. 1.2011"},   // leading blanks skipped
        {"1x/01/2011", "1x/01/2011"},   // reading stops at x; characters 3 and 6 are not examined
        {"ab.01.2011", "ab.01.2011"},   // no digits: day 0 is the last day of the month before
        {"01.01.    ", "01.01.    "},   // year 0 is a two-digit year
        {"01.01.1e 5", "01.01.1e 5"},   // the blank ends the number: year 1 (2001)
        {"01.01.12.5", "01.01.12.5"},   // a fraction is rounded: year 12 (2012)
        {"01.01.1e4 ", nullptr},        // year 10000
        {"01.01.-100", nullptr},        // a negative year
        {"01.-1.2011", nullptr},        // month -1
        {"01.16.2011", nullptr},
        {"01.99.2011", nullptr},
        {"99.12.9999", nullptr},        // rolls into 10000
        {"-9.01.0100", nullptr},        // rolls back into 99
        {"99.12.0099", "99.12.0099"},   // a two-digit year stays valid whatever the day
        {"", "          "},             // ten blanks: day 0 of month 0 (December) of 2000 is 30 Nov
    };
    for (const auto& c : cases) {
        cLinhaProvCTB line;
        Events events(line);
        line.setDataMov(QString::fromUtf8(c.input));
        if (c.stored) {
            EXPECT_EQ(line.DataMov(), QString::fromUtf8(c.stored)) << c.input;
            EXPECT_TRUE(events.erros.isEmpty()) << c.input;
        } else {
            // A refused first date leaves the field empty, which differs from the ten blanks
            // stored for an accepted empty input.
            EXPECT_EQ(line.DataMov(), QString()) << c.input;
            EXPECT_EQ(events.erros, QStringList{"Data inválida."}) << c.input;
        }
    }
}

// The year must fit 16 bits before it can be judged as a date. "4e4 " is 40000, above 32767, and
// raises; "1e4 " in the test above is 10000, which fits and is refused through Erro instead. "d"
// marks an exponent just as "e" does.
TEST(LinhaProvCTB, AYearBeyondSixteenBitsRaisesOverflowAndStoresNothing) {
    for (const char* input : {"01.01.1e10", "01.01.4e4 ", "01.01.9d99"}) {
        cLinhaProvCTB line;
        // A valid date goes in first, so that a partial store or a cleared field would show.
        line.setDataMov("01.02.2011");
        Events events(line);
        EXPECT_VB_ERROR(line.setDataMov(input), errOverflow);
        EXPECT_EQ(line.DataMov(), "01.02.2011") << input;
        // The overflow is raised only, not reported through a signal as well.
        EXPECT_TRUE(events.numbers.isEmpty()) << input;
    }
}

TEST(LinhaProvCTB, EscreverPutsTheRecordAtItsPosition) {
    QTemporaryDir dir;
    const QString path = dir.filePath("linhas.711");
    const int number = FreeFile();
    OpenFile(path, FileMode::Binary, number);
    cLinhaProvCTB line;
    line.setDescricaoMovimento(QString::fromUtf8("Ação"));
    // Byte 96 is where the second record starts, counting from 1 (95 + 1). Nothing is written at
    // the first, so the file must grow over the gap.
    line.Escrever(QString::number(number), 96);
    // Closed before the file is read back; the number, now belonging to no open file, serves again
    // as the first error case below.
    CloseFile(number);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Two records of 95 bytes: the gap, which reads as zeros, and the one written.
    EXPECT_EQ(bytes.size(), 190);
    EXPECT_EQ(bytes.left(95), QByteArray(95, '\0'));
    EXPECT_EQ(bytes.mid(95), recordOf(line));
    // The description starts 40 bytes into the record. "Ação" takes four bytes in Windows-1252,
    // where UTF-8 would take six and push the later fields along. A hex escape runs on through any
    // hex digit after it, so a letter from a to f straight after \xE3 would be read as part of it.
    EXPECT_EQ(bytes.mid(95 + 40, 4), QByteArray("A\xE7\xE3o"));

    struct Case { QString canal; long number; } cases[] = {
        {QString::number(number), errBadFileName},   // closed again
        {"abc", errTypeMismatch},
        {"", errTypeMismatch},
    };
    for (const auto& c : cases) {
        try {
            // Position 1 is a valid one, so only the channel text can be the cause of the error.
            line.Escrever(c.canal, 1);
            // Without this a call that raised nothing would pass unnoticed, as the checks stand in
            // the handler.
            ADD_FAILURE() << "no error for " << c.canal.toStdString();
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), c.number) << c.canal.toStdString();
            // This source is seen only when Escrever is called directly; through cProvCTB::Add it
            // is replaced by "ProvCTB:Add", while number and description stay.
            EXPECT_EQ(e.Source(), "LinhaProvCTB:Escrever");
            EXPECT_EQ(e.Description(), DefaultDescription(c.number));
        }
    }
}
