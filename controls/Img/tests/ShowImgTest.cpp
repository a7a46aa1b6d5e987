/*
 * Each test sizes a ShowImg, sets Ficheiro, calls Mostra and then reads the result back through
 * the public getters, the palette and the child widgets found by object name. The order matters,
 * because the picture is placed for the size the control has when Mostra runs. The scripted
 * message box and shell stand in for the real services and record what the control asked of them,
 * so they are emptied before their contents are counted. ShowImgTest writes small files for each
 * test, while LargePictures makes its two big files once and shares them.
 */
#include "ShowImg.h"
#include "ScriptedServices.h"
#include "Twips.h"
#include <QFile>
#include <QImageReader>
#include <zlib.h>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <stdexcept>
#include <gtest/gtest.h>

using vex_img::ShowImg;

namespace {

// A GIF of a few colours, written with 8-bit codes and a clear code before the table grows.
void writeGif(const QString& path, int w, int h, const QList<QRgb>& colours) {
    // The format stores numbers low byte first. With a minimum code size of 7 each code is exactly
    // 8 bits wide, so one byte in `codes` is one code and no bit packing is needed.
    QByteArray g("GIF87a");
    auto u16 = [&](int v) { g.append(char(v & 0xFF)).append(char(v >> 8)); };
    u16(w);
    u16(h);
    // The low three bits of 0xF6 are 6, which announces 2^(6+1) = 128 table entries. The loop
    // below must write exactly that many.
    g.append(char(0xF6)).append(char(0)).append(char(0));   // global table of 128 colours
    for (int i = 0; i < 128; ++i) {
        // Indexes past the end of the list become black, so the table is full however few colours
        // the caller gives.
        const QRgb c = colours.value(i, qRgb(0, 0, 0));
        g.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
    }
    g.append(',');
    u16(0); u16(0); u16(w); u16(h);
    g.append(char(0));
    g.append(char(7));   // minimum code size: codes of 8 bits, clear 128, end 129
    QByteArray codes;
    for (int i = 0; i < w * h; ++i) {
        // This also puts a clear code before the first pixel. After a clear the free codes start
        // at 130 and grow by at most one per pixel, so 100 pixels stay below 256, where the
        // decoder would start to expect 9-bit codes.
        if (i % 100 == 0) codes.append(char(128));
        const int x = i % w, y = i / w;
        // The picture is a pattern of 5 x 5 blocks running through the colours. With three
        // colours, pixel (12, 6) gives (2 + 1) % 3 = 0, the first colour again.
        codes.append(char(((x / 5 + y / 5) % colours.size()) & 0x7F));
    }
    codes.append(char(129));
    // A block's length is held in one byte, hence the step of 255. A 30 x 30 picture has 900
    // pixels, 9 clears and 1 end code, 910 bytes in all, written as three blocks of 255 and one of
    // 145.
    for (qsizetype i = 0; i < codes.size(); i += 255) {
        const QByteArray block = codes.mid(i, 255);
        g.append(char(block.size())).append(block);
    }
    // The zero length ends the blocks of the image, and the semicolon ends the file.
    g.append(char(0)).append(';');
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(g);
}

// A PNG of w x h RGB pixels, left half red and right half blue, written row by row (every row
// after the first repeats the one above, "Up" filter), so making it takes little memory.
void writeStripedPng(const QString& path, int w, int h) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // PNG numbers are stored high byte first, the opposite of the GIF above.
    auto be32 = [](quint32 v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(b, 4);
    };
    // The length counts the data alone, but the checksum covers the type and the data, which is
    // why both are joined in `body` first.
    auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray body = QByteArray(type) + data;
        f.write(be32(quint32(data.size())) + body + be32(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())))));
    };
    f.write("\x89PNG\r\n\x1a\n", 8);
    // The explicit length of 5 keeps the zero bytes, which would otherwise end the literal early.
    // The header says 8 bits a sample, in RGB.
    chunk("IHDR", be32(quint32(w)) + be32(quint32(h)) + QByteArray("\x08\x02\x00\x00\x00", 5));
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, Z_BEST_SPEED), Z_OK);
    // Each row starts with its filter byte, followed by three bytes a pixel: 30001 bytes for a
    // width of 10000. Pixel x therefore has its red at 1 + 3x and its blue at 3 + 3x.
    QByteArray row(1 + 3 * w, '\0');
    QByteArray out(1 << 20, '\0');
    for (int y = 0; y < h; ++y) {
        if (y == 0) {
            for (int x = 0; x < w; ++x) {
                row[1 + 3 * x] = char(x < w / 2 ? 255 : 0);
                row[3 + 3 * x] = char(x < w / 2 ? 0 : 255);
            }
        } else if (y == 1) {
            // Under the Up filter a zero means no difference from the byte above. The buffer then
            // serves unchanged for every later row.
            row.fill('\0');
            row[0] = 2;   // Up: the same as the row above
        }
        z.next_in = reinterpret_cast<Bytef*>(row.data());
        z.avail_in = uInt(row.size());
        const int flush = y == h - 1 ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer may mean that more is waiting, so deflate is called again until it
        // leaves room. Many rows produce no output at once, and no empty IDAT chunk is written for
        // them.
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            if (out.size() - qsizetype(z.avail_out) > 0) chunk("IDAT", out.left(out.size() - qsizetype(z.avail_out)));
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
    }
    deflateEnd(&z);
    chunk("IEND", {});
}

// Camera-sized pictures, made once for the suite.
class LargePictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        QImage photo(8000, 6000, QImage::Format_RGB888);
        photo.fill(qRgb(0, 0, 255));
        for (int y = 0; y < photo.height(); ++y) {
            uchar* line = photo.scanLine(y);
            // RGB888 keeps the bytes as red, green, blue, so swapping the first and third turns
            // the left half from blue to red.
            for (int x = 0; x < photo.width() / 2; ++x) {
                line[3 * x] = 255;
                line[3 * x + 2] = 0;
            }
        }
        ASSERT_TRUE(photo.save(dir->filePath(QStringLiteral("foto.jpg")), "JPG", 60));
        writeStripedPng(dir->filePath(QStringLiteral("grande.png")), 10000, 10000);
    }
    // Deleting the QTemporaryDir also removes the large files from the disk.
    static void TearDownTestSuite() { delete dir; dir = nullptr; }
    static inline QTemporaryDir* dir = nullptr;
};

// Small pictures in a new directory for each test. At 15 twips a pixel, the 40 x 20 picture
// measures 600 x 300 twips.
class ShowImgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QImage land(40, 20, QImage::Format_RGB32);   // 600 x 300 twips
        land.fill(qRgb(200, 30, 30));
        ASSERT_TRUE(land.save(path("land.bmp"), "BMP"));
        QImage portrait(20, 60, QImage::Format_RGB32);   // 300 x 900 twips
        portrait.fill(qRgb(30, 30, 200));
        ASSERT_TRUE(portrait.save(path("portrait.jpg"), "JPG"));
        writeGif(path("square.gif"), 30, 30, {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)});
        QFile bad(path("corrupt.jpg"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        // The file begins like a JPEG but holds no image data, so it exists and can be opened and
        // fails only when it is decoded.
        bad.write("\xFF\xD8\xFF\xE0 this is not a picture");
        bad.close();
        msg().asked.clear();
        shell().opened.clear();
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // The cast to a reference throws std::bad_cast when another service is installed, so the
    // scripted ones must be in place before these tests run.
    static Ui::ScriptedMessageBox& msg() { return dynamic_cast<Ui::ScriptedMessageBox&>(Ui::Services::messageBox()); }
    static Ui::ScriptedShell& shell() { return dynamic_cast<Ui::ScriptedShell&>(Ui::Services::shell()); }
    static void sizeTwips(ShowImg& c, int w, int h) { c.resize(Ui::twipsToPx(w), Ui::twipsToPx(h)); }
    static QWidget* contentor(ShowImg& c) { return c.findChild<QWidget*>("Contentor"); }

    QTemporaryDir dir;
};

} // namespace

// The square's side is the smaller side of the control. For the portrait in 4800 x 3600 the side
// is 3600 and the square starts at 600; the picture is 3600 x 20 / 60 = 1200 wide, so its left is
// 600 + (3600 - 1200) / 2 = 1800.
TEST_F(ShowImgTest, FitsThePictureIntoACentredSquare) {
    struct Case { const char* what; int w, h; const char* file; QRectF expected; QSize natural; };
    const Case cases[] = {
        {"worked example", 2895, 2895, "land.bmp", QRectF(0, 723.75, 2895, 1447.5), QSize(40, 20)},
        {"portrait in a wide control", 4800, 3600, "portrait.jpg", QRectF(1800, 0, 1200, 3600), QSize(20, 60)},
        {"landscape in a tall control", 3000, 4500, "land.bmp", QRectF(0, 1500, 3000, 1500), QSize(40, 20)},
        {"square picture fills the square", 4800, 3600, "square.gif", QRectF(600, 0, 3600, 3600), QSize(30, 30)},
    };
    for (const Case& c : cases) {
        ShowImg img;
        img.InitProperties();
        sizeTwips(img, c.w, c.h);
        img.setCorDeFundo(Ui::RGB(0, 0, 128));
        img.setFicheiro(path(c.file));
        EXPECT_TRUE(img.Mostra()) << c.what;
        EXPECT_EQ(img.ContentorTwips(), c.expected) << c.what;
        // The label is 375 twips high and centred vertically: a control 3600 high puts its top at
        // 1612.5.
        EXPECT_EQ(img.LabelTwips(), QRectF(120, (c.h - 375) / 2.0, c.w, 375)) << c.what;
        EXPECT_EQ(img.Picture().size(), c.natural) << c.what;
        EXPECT_EQ(contentor(img)->geometry(),
                  QRect(Ui::twipsToPx(c.expected.left()), Ui::twipsToPx(c.expected.top()),
                        Ui::twipsToPx(c.expected.width()), Ui::twipsToPx(c.expected.height())).translated(1, 1))
            << c.what;   // inside the single border
        // The control itself is not shown in this test, so isVisible would be false for every
        // child. isHidden tells whether the child was hidden explicitly.
        EXPECT_FALSE(contentor(img)->isHidden());
        EXPECT_TRUE(img.findChild<QLabel*>("Label")->isHidden());
        EXPECT_EQ(img.BorderStyle(), 1);
        EXPECT_EQ(img.palette().color(QPalette::Window), QColor(0, 0, 128));
    }
    EXPECT_TRUE(msg().asked.isEmpty());
}

TEST_F(ShowImgTest, ShowsThePictureStretched) {
    ShowImg img;
    sizeTwips(img, 2895, 2895);
    img.setFicheiro(path("square.gif"));
    img.show();
    ASSERT_TRUE(img.Mostra());
    const QImage shot = contentor(img)->grab().toImage();
    // 2895 twips at 15 a pixel make 193 pixels.
    EXPECT_EQ(shot.size(), QSize(193, 193));
    // The first 5 x 5 block of the GIF grows to about 32 pixels a side, so (1, 1) lies well inside
    // it.
    EXPECT_EQ(QColor(shot.pixel(1, 1)), QColor(255, 0, 0));   // the GIF's first colour, stretched
}

TEST_F(ShowImgTest, MissingOrCorruptFileGivesTheErrorBoxAndStaysUsable) {
    ShowImg img;
    img.InitProperties();
    sizeTwips(img, 4800, 3600);
    img.setFicheiro(path("land.bmp"));
    ASSERT_TRUE(img.Mostra());
    // Kept to prove at the end that a good file is placed as before once the failures are over.
    const QRectF shown = img.ContentorTwips();

    struct Case { const char* file; const char* text; };
    const Case cases[] = {
        {"missing.bmp", "Erro 53\r\n(File not found)\r\nNa função Mostra do ShowImg"},
        {"corrupt.jpg", "Erro 481\r\n(Invalid picture)\r\nNa função Mostra do ShowImg"},
    };
    for (const Case& c : cases) {
        msg().asked.clear();
        img.setFicheiro(path(c.file));
        // Each failure must ask exactly one box. The old picture keeps its pixels but now fills
        // the 3600 square from the control's corner, neither centred nor in proportion.
        EXPECT_FALSE(img.Mostra()) << c.file;
        ASSERT_EQ(msg().asked.size(), 1) << c.file;
        EXPECT_EQ(msg().asked[0].prompt, QString::fromUtf8(c.text));
        EXPECT_EQ(msg().asked[0].style, Ui::vbOKOnly);
        EXPECT_EQ(msg().asked[0].title, "vex_img");
        // The previous picture stays, stretched over the square.
        EXPECT_EQ(img.ContentorTwips(), QRectF(0, 0, 3600, 3600));
        EXPECT_EQ(img.Picture().size(), QSize(40, 20));
        EXPECT_FALSE(contentor(img)->isHidden());
        EXPECT_TRUE(img.findChild<QLabel*>("Label")->isHidden());
    }
    img.setFicheiro(path("land.bmp"));
    EXPECT_TRUE(img.Mostra());
    EXPECT_EQ(img.ContentorTwips(), shown);
}

// Whatever breaks while the picture loads (here: something the control lets run while it
// waits, failing with an exception of its own, then memory running out) ends in the box and
// False, never in an exception for the host.
TEST_F(ShowImgTest, AnyFailureWhileLoadingReturnsFalse) {
    // Throws from inside event handling, so the exception starts within whatever code is
    // processing events at that moment.
    struct Failing : QObject {
        std::function<void()> fail;
        bool event(QEvent* e) override {
            if (e->type() == QEvent::User) fail();
            return QObject::event(e);
        }
    };
    struct Case { std::function<void()> fail; const char* text; };
    const Case cases[] = {
        {[] { throw std::runtime_error("disco avariado"); }, "Erro 51\r\n(disco avariado)\r\nNa função Mostra do ShowImg"},
        {[] { throw std::bad_alloc(); }, "Erro 7\r\n(Out of memory)\r\nNa função Mostra do ShowImg"},
    };
    for (const Case& c : cases) {
        ShowImg img;
        img.InitProperties();
        sizeTwips(img, 4800, 3600);
        img.setFicheiro(path("land.bmp"));
        Failing failing;
        failing.fail = c.fail;
        // A posted event waits until events are processed, and nothing does so before Mostra. Qt
        // owns the event and delivers it once, which is why the second Mostra below succeeds.
        QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
        msg().asked.clear();
        // Starts as true so that the check for False can pass only if Mostra returned and assigned
        // it.
        bool shown = true;
        EXPECT_NO_THROW(shown = img.Mostra());
        EXPECT_FALSE(shown);
        ASSERT_EQ(msg().asked.size(), 1);
        EXPECT_EQ(msg().asked[0].prompt, QString::fromUtf8(c.text));
        // The control stays usable.
        EXPECT_TRUE(img.Mostra());
    }
}

// The default path is a single double-quote character, not an empty string. Mostra reports it as
// error 52, and a double-click with that path must not reach the shell.
TEST_F(ShowImgTest, DefaultPathFailsAndOpensNothing) {
    ShowImg img;
    img.InitProperties();
    EXPECT_EQ(img.Ficheiro(), "\"");
    EXPECT_FALSE(img.Mostra());
    ASSERT_EQ(msg().asked.size(), 1);
    EXPECT_TRUE(msg().asked[0].prompt.startsWith("Erro 52\r\n"));
    QTest::mouseDClick(contentor(img), Qt::LeftButton);
    EXPECT_TRUE(shell().opened.isEmpty());
}

TEST_F(ShowImgTest, DoubleClickOpensTheFileWithItsProgram) {
    ShowImg img;
    img.show();
    QString windowsStyle = path("land.bmp");
    // The path is given with backslashes but the shell must receive it with forward slashes.
    windowsStyle.replace('/', '\\');
    img.setFicheiro(windowsStyle);
    ASSERT_TRUE(img.Mostra());
    QTest::mouseDClick(contentor(img), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(shell().opened, QStringList({path("land.bmp")}));

    shell().opened.clear();
    // Ficheiro changes without a call to Mostra, so the old picture is still on show. The
    // double-click follows the current path, and a file that does not exist opens nothing.
    img.setFicheiro(path("gone.bmp"));
    QTest::mouseDClick(contentor(img), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(shell().opened.isEmpty());
}

// BorderStyle is 0 after InitProperties and 1 after Reset. A new CorDeFundo is only stored at
// first; the palette takes it at the next Reset or Mostra.
TEST_F(ShowImgTest, ResetEmptiesAndColourWaitsForIt) {
    ShowImg img;
    img.InitProperties();
    EXPECT_EQ(img.BorderStyle(), 0);
    sizeTwips(img, 4800, 3600);
    img.setFicheiro(path("land.bmp"));
    ASSERT_TRUE(img.Mostra());
    const QRect placed = contentor(img)->geometry();

    img.setCorDeFundo(Ui::RGB(0, 100, 0));
    EXPECT_EQ(img.palette().color(QPalette::Window), QColor(255, 255, 255));   // not yet
    sizeTwips(img, 6000, 6000);
    EXPECT_EQ(contentor(img)->geometry(), placed);   // a resize moves nothing

    EXPECT_EQ(img.Reset(), 0);
    EXPECT_EQ(img.Ficheiro(), "");
    EXPECT_TRUE(contentor(img)->isHidden());
    EXPECT_TRUE(img.Picture().isNull());
    EXPECT_EQ(img.BorderStyle(), 1);
    EXPECT_EQ(img.palette().color(QPalette::Window), QColor(0, 100, 0));

    EXPECT_TRUE(img.Mostra());   // an empty path: an empty picture, no error
    EXPECT_TRUE(img.Picture().isNull());
    EXPECT_TRUE(msg().asked.isEmpty());
}

TEST_F(ShowImgTest, SavedProperties) {
    ShowImg fresh;
    fresh.InitProperties();
    Ui::PropertyBag bag;
    fresh.WriteProperties(bag);
    // Only BorderStyle is written while the other properties have their defaults. Reading such a
    // bag must therefore supply the defaults itself, as `loaded` shows.
    ASSERT_EQ(bag.entries().size(), 1);
    EXPECT_EQ(bag.entries()[0].name, "BorderStyle");
    EXPECT_EQ(bag.entries()[0].value, VBA::Variant(int16_t(0)));

    ShowImg loaded;
    loaded.ReadProperties(bag);
    EXPECT_EQ(loaded.Ficheiro(), "\"");
    EXPECT_EQ(loaded.CorDeFundo(), 0xFFFFFFu);

    ShowImg changed;
    changed.setFicheiro("C:\\logos\\empresa.jpg");
    changed.setCorDeFundo(Ui::vbButtonFace);
    Ui::PropertyBag bag2;
    changed.WriteProperties(bag2);
    ShowImg again;
    again.ReadProperties(bag2);
    EXPECT_EQ(again.Ficheiro(), "C:\\logos\\empresa.jpg");
    EXPECT_EQ(again.CorDeFundo(), Ui::OleColor(Ui::vbButtonFace));
}

// Photos far above the reader's allocation limit show, decoded at the size the control shows.
TEST_F(LargePictures, ShowsPhotosLargerThanTheReadersLimit) {
    // The 8000 x 6000 photo has proportions 4:3, so in the 3600 square it is 2700 high with its
    // top at (3600 - 2700) / 2 = 450. The square picture fills the square.
    const int limit = QImageReader::allocationLimit();
    struct Case { const char* file; QRectF contentor; };
    const Case cases[] = {
        {"foto.jpg", QRectF(600, 450, 3600, 2700)},
        {"grande.png", QRectF(600, 0, 3600, 3600)},
    };
    for (const Case& c : cases) {
        // This fixture does not derive from ShowImgTest, so the record is emptied here for each
        // case.
        auto& msg = dynamic_cast<Ui::ScriptedMessageBox&>(Ui::Services::messageBox());
        msg.asked.clear();
        ShowImg img;
        img.InitProperties();
        img.resize(Ui::twipsToPx(4800), Ui::twipsToPx(3600));
        img.setFicheiro(dir->filePath(QString::fromUtf8(c.file)));
        EXPECT_TRUE(img.Mostra()) << c.file;
        EXPECT_TRUE(msg.asked.isEmpty()) << c.file << ": " << (msg.asked.isEmpty() ? "" : msg.asked[0].prompt.toStdString());
        EXPECT_EQ(img.ContentorTwips(), c.contentor) << c.file;
        const QImage shown = img.Picture();
        ASSERT_FALSE(shown.isNull()) << c.file;
        // For the photo this is 240 x 180 pixels. Picture must return an image of about that size
        // instead of the file's own, with one pixel allowed for rounding.
        const QSize box(Ui::twipsToPx(c.contentor.width()), Ui::twipsToPx(c.contentor.height()));
        EXPECT_LE(shown.width(), box.width() + 1) << c.file;
        EXPECT_LE(shown.height(), box.height() + 1) << c.file;
        // The samples lie at a quarter and three quarters of the width, far from the edge between
        // the colours, and the bounds leave room for JPEG loss and scaling.
        const QColor left = shown.pixelColor(shown.width() / 4, shown.height() / 2);
        const QColor right = shown.pixelColor(3 * shown.width() / 4, shown.height() / 2);
        EXPECT_GT(left.red(), 200) << c.file;
        EXPECT_LT(left.blue(), 60) << c.file;
        EXPECT_GT(right.blue(), 200) << c.file;
        EXPECT_LT(right.red(), 60) << c.file;
    }
    EXPECT_EQ(QImageReader::allocationLimit(), limit);   // the process's limit is left alone
}

// A picture that cannot be decoded within the limit says it is too large; a file that is no
// picture is still an invalid picture.
TEST_F(ShowImgTest, APictureTooLargeSaysSo) {
    // A BMP (a format read only whole) of 12000 x 12000 pixels: its header is all it takes.
    QByteArray bmp("BM");
    auto le32 = [&](quint32 v) { for (int i = 0; i < 4; ++i) bmp.append(char(v >> (8 * i))); };
    auto le16 = [&](quint16 v) { bmp.append(char(v & 0xFF)).append(char(v >> 8)); };
    // A row of 36000 bytes is a multiple of 4, so it needs no padding. The whole is 432,000,000
    // bytes, which still fits in 32 bits.
    const quint32 side = 12000, rowBytes = side * 3;
    le32(54 + rowBytes * side); le32(0); le32(54);
    le32(40); le32(side); le32(side); le16(1); le16(24); le32(0); le32(rowBytes * side); le32(2835); le32(2835); le32(0); le32(0);
    // Only 4096 bytes of pixels follow, although the header declares 432 million. The message must
    // take its dimensions from the header.
    bmp.append(QByteArray(4096, '\x7f'));
    QFile f(path("enorme.bmp"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bmp);
    f.close();

    ShowImg img;
    img.InitProperties();
    sizeTwips(img, 4800, 3600);
    img.setFicheiro(path("enorme.bmp"));
    EXPECT_FALSE(img.Mostra());
    ASSERT_EQ(msg().asked.size(), 1);
    EXPECT_EQ(msg().asked[0].prompt,
              QString::fromUtf8("Erro 7\r\n(A imagem é grande demais para ser mostrada (12000 x 12000 píxeis).)\r\nNa função Mostra do ShowImg"));
}
