// Mail text encoders: Base64 lines, the login-prompt decoder, UU lines and encoded header words,
// checked against their edge cases and against Python's own decoders.
#include "MailText.h"
#include "PartWriter.h"
#include "TestSupport.h"
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

using namespace Mail;

namespace {

// Runs `script` with the bytes of `input` in the file named by sys.argv[1]; gives its output.
QString python(const char* script, const QByteArray& input) {
    QTemporaryDir dir;
    QFile f(dir.filePath("in"));
    f.open(QIODevice::WriteOnly);
    f.write(input);
    f.close();
    int code = 0;
    const QString out = TestSupport::runProgram(TestSupport::python(), {"-c", script, f.fileName()}, &code);
    EXPECT_EQ(code, 0) << script;
    return out.trimmed();
}

QByteArray bytesOf(int n) {
    QByteArray b;
    for (int i = 0; i < n; ++i) b.append(char((i * 7 + 3) & 0xFF));
    return b;
}

} // namespace

TEST(MailText, Base64LinesHoldSeventySixCharactersAndEndWithCrLf) {
    struct Case { int bytes; int lines; int lastLine; };
    const Case cases[] = {{1, 1, 4}, {57, 1, 76}, {58, 2, 4}, {114, 2, 76}, {11400, 200, 76}, {11401, 201, 4}};
    for (const Case& c : cases) {
        const QByteArray out = encodeBase64Lines(bytesOf(c.bytes));
        ASSERT_TRUE(out.endsWith("\r\n")) << c.bytes;
        EXPECT_FALSE(out.endsWith("\r\n\r\n")) << c.bytes;
        const QList<QByteArray> lines = out.left(out.size() - 2).split('\n');
        EXPECT_EQ(lines.size(), c.lines) << c.bytes;
        for (int i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i], lines[i].left(76) + "\r") << c.bytes << " line " << i;
        EXPECT_EQ(lines.last().size(), c.lastLine) << c.bytes;
    }
    EXPECT_TRUE(encodeBase64Lines(bytesOf(58)).endsWith("==\r\n"));
    EXPECT_EQ(encodeBase64Text("abc"), "YWJj\r\n");
    EXPECT_EQ(encodeBase64Text(""), "");
    // Blocks of 11400 bytes chain into one unbroken run of lines.
    const QByteArray big = bytesOf(11400 * 2 + 100);
    EXPECT_EQ(encodeBase64Lines(big.left(11400)) + encodeBase64Lines(big.mid(11400, 11400)) + encodeBase64Lines(big.mid(22800)),
              encodeBase64Lines(big));
}

TEST(MailText, Base64AgreesWithPython) {
    const QByteArray data = bytesOf(11400 * 3 + 58);
    const QByteArray encoded = encodeBase64Lines(data);
    const QString digest = python("import sys,base64,hashlib; d=open(sys.argv[1],'rb').read();"
                                  "assert all(len(l)<=76 for l in d.split(b'\\r\\n'));"
                                  "print(hashlib.sha256(base64.b64decode(d.replace(b'\\r\\n',b''), validate=True)).hexdigest())",
                                  encoded);
    EXPECT_EQ(digest, QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()));
}

TEST(MailText, DecoderReadsGroupsOfFourAndRefusesStrangers) {
    struct Case { const char* in; QString out; };
    const Case cases[] = {
        {"YWJj", "abc"},
        {"YQ==", "a"},
        {"YWI=", "ab"},
        {"YQ=xYWJj", QString("a") + "abc"},   // the rest of a group after "=" is skipped
        {"VXNlcm5hbWU6", "Username:"},
        {"YWI", "ab"},                         // a short last group gives the bytes its characters hold
        {"YWJ", "ab"},
        {"YQ", "a"},
        {"YWJjZA", "abcd"},
        {"Y", ""},
        {"YW!j", ""},
        {"YWJj\r\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeBase64String(QString::fromLatin1(c.in)), c.out) << c.in;
    EXPECT_EQ(decodeBase64String("6Q=="), QString(QChar(0xE9)));
}

TEST(MailText, UuLinesMatchTheExamplesAndPython) {
    EXPECT_EQ(uuEncodeLine("Cat"), "#0V%T");
    EXPECT_EQ(uuEncodeLine("Ca"), "\"0V$=");
    EXPECT_EQ(uuEncodeLine("C"), "!0P==");
    const QByteArray full = bytesOf(45);
    const QByteArray line = uuEncodeLine(full);
    EXPECT_EQ(line.size(), 61);
    EXPECT_EQ(line.left(1), "M");
    EXPECT_EQ(uuEncodeLine(bytesOf(64)), "");
    EXPECT_EQ(uuEncodeLine(bytesOf(63)).left(1), "_");
    // Python reads every line back; the "=" padding after a short last group is not UU data and is
    // dropped first (the length character says how many bytes the line holds).
    QByteArray lines;
    const QByteArray data = bytesOf(45 * 4 + 44) + QByteArray(".begin\n.\n") + bytesOf(1);
    for (qsizetype i = 0; i < data.size(); i += 45) {
        QByteArray l = uuEncodeLine(data.mid(i, 45));
        while (l.endsWith('=')) l.chop(1);
        lines += l + "\n";
    }
    const QString hex = python("import sys,binascii; print(b''.join(binascii.a2b_uu(l) for l in open(sys.argv[1],'rb').read().splitlines()).hex())",
                               lines);
    EXPECT_EQ(hex, QString::fromLatin1(data.toHex()));
}

TEST(MailText, HeaderWordsCutAtFortyTwoCharacters) {
    const QString subject = QString("Encomenda n") + QChar(0xBA) + QString(" 12 - confirma") + QChar(0xE7) + QChar(0xE3) +
                            QString("o do pedido de tintas!");   // 50 characters
    ASSERT_EQ(subject.size(), 50);
    const QString encoded = encodeHeaderText(subject, true);
    const QStringList words = encoded.split("\r\n\t");
    ASSERT_EQ(words.size(), 2);
    for (const QString& w : words) {
        EXPECT_TRUE(w.startsWith("=?ISO-8859-1?B?")) << w.toStdString();
        EXPECT_TRUE(w.endsWith("?=")) << w.toStdString();
    }
    EXPECT_EQ(decodeBase64String(words[0].mid(15, words[0].size() - 17)).size(), 42);
    const QString decoded = python("import sys,email.header; h=open(sys.argv[1],'rb').read().decode('ascii');"
                                   "print(''.join(p.decode(c) if isinstance(p,bytes) else p for p,c in email.header.decode_header(h)).encode('utf-8').hex())",
                                   encoded.toLatin1());
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromHex(decoded.toLatin1())), subject);
    EXPECT_EQ(encodeHeaderText("Ana Silva", true), "\"Ana Silva\"");
    EXPECT_EQ(encodeHeaderText("Ana Silva", false), "Ana Silva");
    EXPECT_EQ(encodeHeaderText("", true), "\"\"");
}

// Each text is labelled with the charset its bytes are in; a strict reader (Python's email package
// with its default policy) gives every one back as written, and no word runs past 75 characters.
TEST(MailText, HeaderWordsNameTheCharsetOfTheirBytes) {
    struct Case { QString text; const char* charset; };
    const Case cases[] = {
        {QString("Fórmula nº 12 - confirmação"), "ISO-8859-1"},
        {QString("Preço: 10 ") + QChar(0x20AC), "windows-1252"},
        {QString("Fórmula nº 12 ") + QChar(0x2014) + " tinta", "windows-1252"},
        {QString("Tinta ") + QChar(0x4E2D) + QChar(0x6587) + " ação", "UTF-8"},
        {QString("Emoji ") + QString::fromUcs4(U"\U0001F3A8") + " paleta", "UTF-8"},
        {QString(30, QChar(0x4E2D)) + QString::fromUcs4(U"\U0001F3A8") + QString(20, QChar(0x20AC)), "UTF-8"},
        {QString(50, QChar(0x20AC)) + "ç", "windows-1252"},
        // The controls whose bytes windows-1252 leaves undefined, beside a character only it has.
        {QString("Preço ") + QChar(0x20AC) + QChar(0x81), "UTF-8"},
        {QString("Preço ") + QChar(0x8D) + QChar(0x20AC), "UTF-8"},
        {QString(QChar(0x8F)) + QChar(0x2014), "UTF-8"},
        {QString(QChar(0x90)) + QChar(0x2122) + "x", "UTF-8"},
        {QString("a") + QChar(0x9D) + QChar(0x0152), "UTF-8"},
        {QString("Preço ") + QChar(0x81), "ISO-8859-1"},   // Latin-1 has every control
    };
    for (const Case& c : cases) {
        EXPECT_EQ(headerCharset(c.text), c.charset) << c.text.toStdString();
        const QString encoded = encodeHeaderText(c.text, true);
        for (const QString& w : encoded.split("\r\n\t")) {
            EXPECT_TRUE(w.startsWith(QString("=?") + c.charset + "?B?")) << w.toStdString();
            EXPECT_LE(w.size(), 75) << w.toStdString();
        }
        const QString decoded = python("import sys,email,email.policy\n"
                                       "m=email.message_from_bytes(b'Subject: '+open(sys.argv[1],'rb').read()+b'\\r\\n\\r\\n',policy=email.policy.default)\n"
                                       "print(str(m['subject']).encode('utf-8').hex())",
                                       encoded.toLatin1());
        EXPECT_EQ(QString::fromUtf8(QByteArray::fromHex(decoded.toLatin1())), c.text) << encoded.toStdString();
    }
    EXPECT_EQ(headerCharset("plain ~ text"), "");
}

TEST(MailText, SingleByteFormFallsBackToWindows1252ThenQuestionMark) {
    EXPECT_EQ(singleByte(QString("a") + QChar(0xE7) + QChar(0x20AC) + QChar(0x4E2D)), QByteArray("a\xE7\x80?"));
    EXPECT_TRUE(needsEightBit(QString(QChar(0x7F))));
    EXPECT_FALSE(needsEightBit("plain ~ text"));
}

// Attachment names as mail clients write them: printable ASCII between quotation marks, any other
// as an RFC 2231 parameter (pieces when long) and encoded words in name=; Python's email package
// reads each back as written, with its strict policy and with its old one.
TEST(MailText, AttachmentNamesReadBackAsWritten) {
    const QString names[] = {
        "relatorio final.pdf",
        QString("relatório final.pdf"),
        QString("ç.txt"),
        QString("preço 10 ") + QChar(0x20AC) + ".csv",
        QString("Fórmula nº 12 ") + QChar(0x2014) + " tinta azul-petróleo com acabamento acetinado para exterior.pdf",
        QString("a \"b\" c\\d.txt"),
        QString(QChar(0x4E2D)) + ".txt",
    };
    for (const QString& name : names) {
        QByteArray out = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n";
        PartWriter w([&out](const QByteArray& b) { out += b; return true; });
        w.attachmentHeaders(name, "application/pdf");
        w.raw("YWJj\r\n");
        w.line(QByteArray("--b--"));
        for (const QByteArray& l : out.split('\n')) {
            EXPECT_LE(l.size(), l.contains("name=\"=?") ? 84 : 79) << l.toStdString();   // the first word follows name="
            for (char ch : l) EXPECT_TRUE(uchar(ch) < 128) << l.toStdString();
        }
        if (name == names[0]) {
            EXPECT_TRUE(out.contains("\tname=\"relatorio final.pdf\"\r\n") && out.contains("\tfilename=\"relatorio final.pdf\"\r\n") && !out.contains("*="));
        }
        const QString got = python("import sys,email,email.policy\n"
                                   "d=open(sys.argv[1],'rb').read()\n"
                                   "new=email.message_from_bytes(d,policy=email.policy.default).get_payload()[0]\n"
                                   "old=email.message_from_bytes(d).get_payload()[0]\n"
                                   "assert new.get_filename()==old.get_filename(), (new.get_filename(), old.get_filename())\n"
                                   "assert str(new['content-type'].params['name'])==new.get_filename(), new['content-type'].params\n"
                                   "assert new.get_payload(decode=True)==b'abc'\n"
                                   "print(new.get_filename().encode('utf-8').hex())",
                                   out);
        EXPECT_EQ(QString::fromUtf8(QByteArray::fromHex(got.toLatin1())), name) << out.toStdString();
    }
}
