// Batches: memory mode, the entries file (name, records at n x 95 + 1, compared byte for byte
// with tests/data), keys, and what each failure leaves behind.
#include "cProvCTB.h"

#include "AtomicFile.h"
#include "FileNumbers.h"
#include "FileSizeLimit.h"
#include "TestSupport.h"
#include "Text1252.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace VBA;
using vexProvCTBSageL50::cLinhaProvCTB;
using vexProvCTBSageL50::cProvCTB;

namespace {

// The seventeen arguments of Add, with a valid line as the default.
struct Entry {
    // Add takes the date as text, two digits for day and month and four for the year; other
    // lengths or slashes are refused further down.
    QString DataMov = "31.12.2011";
    QString Conta = "2111";
    int16_t Diario = 10;
    int32_t NumeroDiario = 123;
    int16_t CodigoDocumento = 7;
    int16_t NumeroDecimais = 0;
    int32_t NumeroDocumento = 4567;
    // The à is two bytes in UTF-8 but one in Windows-1252, so a record written in the wrong
    // encoding would no longer be 95 bytes.
    QString DescricaoMovimento = QString::fromUtf8("Venda à Pintura Lda");
    double Valor = 1234.5;
    QString SinalDebCred = "D";
    QString Livre = "   ";
    QString Rubrica;
    QString CentroCusto;
    int16_t GrupoTerceiros = 0;
    int16_t NumeroTerceiro = 0;
    QString CrLf = "\r\n";
};

// Lines added without a key pass an empty string, and several of them can share a batch without
// counting as duplicates.
bool add(cProvCTB& batch, const Entry& e, const QString& key = {}) {
    return batch.Add(e.DataMov, e.Conta, e.Diario, e.NumeroDiario, e.CodigoDocumento, e.NumeroDecimais,
                     e.NumeroDocumento, e.DescricaoMovimento, e.Valor, e.SinalDebCred, e.Livre, e.Rubrica,
                     e.CentroCusto, e.GrupoTerceiros, e.NumeroTerceiro, e.CrLf, key);
}

// An Add that must fail: its error.
Error failedAdd(cProvCTB& batch, const Entry& e, const QString& key = {}) {
    // Only the VBA error type is caught; any other exception escapes and fails the test by itself.
    try {
        add(batch, e, key);
    } catch (const Error& err) {
        return err;
    }
    // ADD_FAILURE records the failure but does not leave the function, so a value must still be
    // returned; its number 0 then fails the caller's own checks too.
    ADD_FAILURE() << "Add did not fail";
    return Error(0, {}, {});
}

// A file that cannot be opened gives a marker text rather than an empty array, so a missing file
// is never mistaken for an empty one.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray ctbFixture(const QString& name) { return contents(TestSupport::dataDir() + QLatin1Char('/') + name); }

// The expected bytes come from the collected line itself, so comparing with them checks which line
// was written and where; the fixture is what checks the layout.
QByteArray ctbRecordOf(const cLinhaProvCTB& line) { return Cp1252::encode(line.FormataParaEscrita()); }

// A batch writing at once into `dir`, named 01P1231.711 (01P1231. without an extension).
void immediate(cProvCTB& batch, const QString& dir, const char* extensao = "11") {
    batch.setPercurso(dir);
    batch.setEmpresa("01");
    batch.setMes("12");
    batch.setDia("31");
    // With a null extension the setter is not called at all, which differs from passing an empty
    // text: the property keeps its initial value.
    if (extensao) batch.setExtensao(extensao);
    batch.setEmMemoria(false);
}

} // namespace

TEST(ProvCTB, MemoryModeOnlyCollectsTheLines) {
    QTemporaryDir dir;
    cProvCTB batch;
    // A new batch starts in memory mode, so this test skips immediate(), which switches the mode
    // off.
    EXPECT_TRUE(batch.EmMemoria());
    batch.setPercurso(dir.path());
    Entry e;
    EXPECT_TRUE(add(batch, e, "primeira"));
    e.Conta = "71111";
    EXPECT_TRUE(add(batch, e));
    e.Conta = "24331";
    EXPECT_TRUE(add(batch, e, "terceira"));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    const auto lines = batch.colLinhas();
    EXPECT_EQ(lines, batch.colLinhas());                   // the same collection every time
    ASSERT_EQ(lines->Count(), 3);
    QStringList contas;
    for (const auto& line : *lines) contas << line->Conta().trimmed();
    EXPECT_EQ(contas, QStringList({"2111", "71111", "24331"}));
    EXPECT_EQ(lines->Item(Variant("TERCEIRA")), lines->Item(Variant(3)));   // keys ignore case
    EXPECT_EQ((*lines)[Variant(2)]->Conta().trimmed(), "71111");
    // A position past the end and an unknown key raise different errors, as the next two checks
    // show.
    EXPECT_VB_ERROR(lines->Item(Variant(4)), errSubscriptOutOfRange);
    EXPECT_VB_ERROR(lines->Item(Variant("segunda")), errInvalidProcedureCall);
    // Positions close up after a removal: once "primeira" is gone, 71111 is number 1 and 24331
    // number 2, so removing number 1 leaves 24331.
    lines->Remove(Variant("primeira"));
    lines->Remove(Variant(1));
    ASSERT_EQ(lines->Count(), 1);
    EXPECT_EQ(lines->Item(Variant(1))->Conta().trimmed(), "24331");
}

TEST(ProvCTB, ImmediateAddsWriteOneRecordEach) {
    QTemporaryDir dir;
    const QString path = dir.filePath("01P1231.711");
    // Held by pointer so that the batch can be destroyed halfway through the test while its lines
    // are still in use.
    auto batch = std::make_unique<cProvCTB>();
    immediate(*batch, dir.path());
    Entry e;
    e.Rubrica = "R1";
    e.CentroCusto = "CC01";
    e.GrupoTerceiros = 2;
    e.NumeroTerceiro = 150;
    EXPECT_TRUE(add(*batch, e));
    // Starting again from the defaults blanks the cost centre, Rubrica and third-party fields, so
    // the file holds records both with and without them.
    e = Entry{};
    e.Conta = "71111";
    e.Valor = 1000;
    e.SinalDebCred = "C";
    EXPECT_TRUE(add(*batch, e));
    batch->setEmpresa("02");                                // the open file keeps its name
    e.Conta = "24331";
    e.DescricaoMovimento = "IVA";
    // The sign is still "C" from the previous line, so the two credits, 1000 and 234.5, balance
    // the first line's debit of 1234.5.
    e.Valor = 234.5;
    EXPECT_TRUE(add(*batch, e));
    // The file is read while the batch still has it open, so each Add must have handed its bytes
    // to the system before returning.
    const QByteArray bytes = contents(path);
    EXPECT_EQ(bytes, ctbFixture("three-adds.711"));
    // Three records of 95 bytes. This also guards the mid() comparisons below, and the case where
    // both the output and the fixture are missing and compare equal.
    ASSERT_EQ(bytes.size(), 285);
    const auto lines = batch->colLinhas();
    for (int i = 0; i < 3; ++i)                            // records at bytes 1, 96 and 191
        EXPECT_EQ(bytes.mid(i * 95, 95), ctbRecordOf(*lines->Item(Variant(i + 1)))) << i;
    // A second file named after company "02" would show up here if the third add had built the
    // name again.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"01P1231.711"});

    // FreeFile gives the next unused file number. With only the batch's file open as number 1 it
    // gives 2, and after the release 1 again, hence the smaller value.
    const int heldNumber = FreeFile();
    batch.reset();                                         // releasing the batch closes its file
    EXPECT_LT(FreeFile(), heldNumber);
    EXPECT_EQ(lines->Count(), 3);                          // lines a client holds live on
}

TEST(ProvCTB, FileNameAndExtension) {
    struct Case { const char* extensao; const char* stored; const char* file; };
    // The stored extension is a "7" followed by exactly two characters: "1" is padded to "71 " and
    // "2011" is cut to "720".
    const Case cases[] = {
        {"11", "711", "01P1231.711"},
        {"01", "701", "01P1231.701"},
        {"1", "71 ", "01P1231.71 "},
        {"2011", "720", "01P1231.720"},
        {nullptr, "", "01P1231."},                          // never written: the name ends with a point
    };
    for (const auto& c : cases) {
        // Each case gets its own folder and batch, so the listing can hold only the file of that
        // case.
        QTemporaryDir dir;
        cProvCTB batch;
        immediate(batch, dir.path(), c.extensao);
        EXPECT_EQ(batch.Extensao(), c.stored);
        add(batch, Entry{});
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{c.file}) << c.file;
        EXPECT_EQ(contents(dir.filePath(c.file)).size(), 95) << c.file;
    }
}

TEST(ProvCTB, PercursoEndsInASeparator) {
    // A "/" is added unless the text already ends in either separator, even when the rest of the
    // path uses "\"; an empty path becomes "/".
    struct Case { const char* given; const char* stored; } cases[] = {
        {"C:\\L50\\", "C:\\L50\\"}, {"C:\\L50", "C:\\L50/"}, {"/srv/l50", "/srv/l50/"}, {"/srv/l50/", "/srv/l50/"},
        {"", "/"},
    };
    for (const auto& c : cases) {
        cProvCTB batch;
        batch.setPercurso(c.given);
        EXPECT_EQ(batch.Percurso(), c.stored) << c.given;
    }
    QTemporaryDir dir;                                     // a stored "\" separates as "/" does
    cProvCTB batch;
    immediate(batch, dir.path() + "\\");
    EXPECT_EQ(batch.Percurso(), dir.path() + "\\");
    add(batch, Entry{});
    EXPECT_EQ(contents(dir.filePath("01P1231.711")).size(), 95);
}

TEST(ProvCTB, ADuplicateKeyFailsAndKeepsOneLine) {
    QTemporaryDir dir;
    cProvCTB batch;
    immediate(batch, dir.path());
    add(batch, Entry{}, "k1");
    // "K1" clashes with "k1" because keys ignore case. The checks below show that the refused line
    // reaches neither the collection nor the file.
    const Error e = failedAdd(batch, Entry{}, "K1");
    EXPECT_EQ(e.Number(), errKeyAlreadyAssociated);
    EXPECT_EQ(e.Source(), "ProvCTB:Add");
    EXPECT_EQ(batch.colLinhas()->Count(), 1);
    EXPECT_EQ(contents(dir.filePath("01P1231.711")).size(), 95);
}

TEST(ProvCTB, AMissingFolderFailsThenTheNextAddOpensTheFile) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("L50");
    cProvCTB batch;
    immediate(batch, folder);
    // The line joins the collection before the file is opened, so a failed opening leaves it
    // there.
    const Error e = failedAdd(batch, Entry{});
    EXPECT_EQ(e.Number(), errPathNotFound);
    EXPECT_EQ(e.Source(), "ProvCTB:Add");
    EXPECT_EQ(batch.colLinhas()->Count(), 1);              // kept, not written
    ASSERT_TRUE(QDir(dir.path()).mkdir("L50"));
    Entry second;
    second.Conta = "71111";
    EXPECT_TRUE(add(batch, second));
    // The second line is the first record in the file: the write position follows the records
    // written, not the number of lines collected.
    EXPECT_EQ(contents(folder + "/01P1231.711"), ctbRecordOf(*batch.colLinhas()->Item(Variant(2))));
}

TEST(ProvCTB, ARefusedValueIsNeitherKeptNorWritten) {
    // Each spoil changes a fresh valid entry, so the error can come only from that change. The
    // case that spoils both date and Diario fixes the order of the checks: the date is judged
    // first.
    struct Case { const char* text; std::function<void(Entry&)> spoil; };
    const Case cases[] = {
        {"Data inválida.", [](Entry& e) { e.DataMov = "01.16.2011"; }},
        {"Código de Diário inválido. [1..999].", [](Entry& e) { e.Diario = 0; }},
        {"Código de Diário inválido. [1..999].", [](Entry& e) { e.Diario = 1000; }},
        {"Numero de Diário inválido. [1..999999].", [](Entry& e) { e.NumeroDiario = 0; }},
        {"Código de Documento inválido. [1..999].", [](Entry& e) { e.CodigoDocumento = 0; }},
        {"Numero de Documento inválido. [1..9999999].", [](Entry& e) { e.NumeroDocumento = 0; }},
        {"Valor de Movimento inválido. [0..99999999.99].", [](Entry& e) { e.Valor = -1; }},
        {"Sinal de Dédito ou Crédito inválido. [D,C].", [](Entry& e) { e.SinalDebCred = ""; }},
        {"Grupo de Terceiros inválido. [1..9].", [](Entry& e) { e.GrupoTerceiros = 10; }},
        {"Numero de Terceiros inválido. [1..32500].", [](Entry& e) { e.NumeroTerceiro = -1; }},
        {"Data inválida.", [](Entry& e) { e.DataMov = "32.12.9999"; e.Diario = 0; }},   // the first refusal
        // Taken by the line's leading-number check, but no date in the record's form.
        {"Data inválida.", [](Entry& e) { e.DataMov = ""; }},
        {"Data inválida.", [](Entry& e) { e.DataMov = "abc"; }},
        {"Data inválida.", [](Entry& e) { e.DataMov = "1.1.2011"; }},
        {"Data inválida.", [](Entry& e) { e.DataMov = "01/01/2011"; }},
        {"Data inválida.", [](Entry& e) { e.DataMov = "01.01.11"; }},
        {"Data inválida.", [](Entry& e) { e.DataMov = " 1.01.2011"; }},
        {"Data inválida.", [](Entry& e) { e.DataMov = "31.12.20ab"; }},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("01P1231.711");
    cProvCTB batch;
    immediate(batch, dir.path());
    // One good record is written first, so that the file is open and has content that a refused
    // add could damage.
    add(batch, Entry{});
    const QByteArray before = contents(path);
    for (const auto& c : cases) {
        Entry e;
        c.spoil(e);
        const Error err = failedAdd(batch, e);
        EXPECT_EQ(err.Number(), errInvalidPropertyValue) << c.text;
        EXPECT_EQ(err.Description(), QString::fromUtf8(c.text));
        EXPECT_EQ(err.Source(), "ProvCTB:Add");
    }
    EXPECT_EQ(batch.colLinhas()->Count(), 1);
    EXPECT_EQ(contents(path), before);

    Entry overflow;                                        // a year beyond 16 bits
    // The year part "1e10" is read as the number 10,000,000,000, so the overflow is raised instead
    // of the "Data inválida." that "31.12.20ab" gets.
    overflow.DataMov = "01.01.1e10";
    const Error err = failedAdd(batch, overflow);
    EXPECT_EQ(err.Number(), errOverflow);
    EXPECT_EQ(err.Source(), "ProvCTB:Add");

    // Dates of the record's form that the line's check takes stay accepted.
    cProvCTB kept;
    // No calendar is consulted: 31 February and the months 0, 13 and 15 pass, while month 16 is
    // refused above.
    for (const char* date : {"31-12-2011", "31.02.2011", "01.13.2011", "01.00.2011", "15.15.2011"}) {
        Entry e;
        e.DataMov = date;
        EXPECT_TRUE(add(kept, e)) << date;
    }
    // The hyphens of "31-12-2011" are stored as points.
    EXPECT_EQ(kept.colLinhas()->Item(Variant(1))->DataMov(), "31.12.2011");

    Entry silent;                                          // no third party; long texts shortened
    silent.Conta = "12345678901";
    silent.DescricaoMovimento = QString(30, 'x');
    EXPECT_TRUE(add(batch, silent));
    const QByteArray bytes = contents(path);
    ASSERT_EQ(bytes.size(), 190);
    // The second record starts at offset 95 and its account at 10 within it; the eleventh digit is
    // dropped.
    EXPECT_EQ(bytes.mid(95 + 10, 10), "1234567890");
    // A group and number of 0 are accepted, despite the ranges in the error texts, and leave these
    // six positions blank.
    EXPECT_EQ(bytes.mid(95 + 87, 6), "      ");
}

// Past the file-size limit (run in a child that takes it, the signal at its default) the add
// fails with the file error and the file keeps its whole records; the line stays, unwritten, and
// the next add takes its place in the file.
TEST(ProvCTB, AFailedWriteLeavesTheFileAndTakesThePositionAgain) {
    QTemporaryDir dir;
    const QString path = dir.filePath("01P1231.711");
    cProvCTB batch;
    immediate(batch, dir.path());
    add(batch, Entry{});
    const QByteArray before = contents(path);
    // The second record would fill bytes 96 to 190, so only 5 of its bytes fit under the limit of
    // 100; they must be gone again after the failure.
    const int code = TestSupport::childUnderFileSizeLimit(100, [&] {   // stops within the second record
        Entry lost;
        lost.Conta = "lost";
        const Error e = failedAdd(batch, lost);
        // A failed expectation in the child would not reach this process, so each check has its
        // own exit code.
        if (e.Number() != errPathFileAccess) return 11;
        if (e.Source() != "ProvCTB:Add") return 12;
        if (contents(path) != before) return 13;
        if (batch.colLinhas()->Count() != 2) return 14;            // the line stays, unwritten
        return 0;
    });
    ASSERT_EQ(code, 0) << "a negative code is the signal that ended the child";
    EXPECT_EQ(contents(path), before);
    Entry next;
    next.Conta = "next";
    add(batch, next);
    EXPECT_EQ(contents(path), before + ctbRecordOf(*batch.colLinhas()->Item(Variant(2))));
}

// The entries file is written in place: the accounting program (here a second process) that
// opened it after the first record reads every later record through the same open file, whole.
TEST(ProvCTB, RecordsLandInTheFileAnotherProcessHasOpen) {
    QTemporaryDir dir;
    const QString path = dir.filePath("01P1231.711");
    cProvCTB batch;
    immediate(batch, dir.path());
    add(batch, Entry{});
    // One pipe for each direction: the child reports that it has the file open, and the parent
    // says when to read.
    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    // Encoded before the fork, so the child can work with plain system calls alone.
    const QByteArray name = QFile::encodeName(path);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {   // the reader: opens the file, waits for the writer, reads through its fd
        // Opened while the file holds one record. If a later add replaced the file by renaming a
        // new one over it, this descriptor would still show the old 95 bytes.
        const int fd = ::open(name.constData(), O_RDONLY);
        char go = 0;
        (void)!::write(fromChild[1], "o", 1);
        (void)!::read(toChild[0], &go, 1);
        // Room for 65,536 bytes, well above the 200 x 95 = 19,000 expected.
        char buffer[1 << 16];
        ssize_t n, total = 0;
        while ((n = ::pread(fd, buffer + total, sizeof buffer - size_t(total), total)) > 0) total += n;
        (void)!::write(fromChild[1], buffer, size_t(total));
        ::_exit(0);
    }
    char ready = 0;
    // Blocks until the child has opened the file, so the remaining adds certainly come after that.
    ASSERT_EQ(::read(fromChild[0], &ready, 1), 1);
    const int kLines = 200;
    // Starts at 1 because one record is already written; 199 more make 200.
    for (int i = 1; i < kLines; ++i) {
        Entry e;
        // A different document number in each line makes a lost, repeated or misplaced record
        // visible.
        e.NumeroDocumento = i;
        add(batch, e);
    }
    ASSERT_EQ(::write(toChild[1], "g", 1), 1);
    ::close(fromChild[1]);
    // The parent has just closed its own write end; otherwise the loop below would never see the
    // end of the pipe after the child exits.
    QByteArray seen;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fromChild[0], buffer, sizeof buffer)) > 0) seen.append(buffer, n);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(toChild[0]);
    ::close(toChild[1]);
    ::close(fromChild[0]);
    QByteArray expected;
    for (int i = 1; i <= kLines; ++i) expected += ctbRecordOf(*batch.colLinhas()->Item(Variant(i)));
    EXPECT_EQ(seen.size(), kLines * 95);
    // Compared as a bool so that a failure does not print two arrays of 19,000 bytes.
    EXPECT_TRUE(seen == expected);
    EXPECT_TRUE(contents(path) == expected);
}
