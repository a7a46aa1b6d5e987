/*
 * Shows the picture of one file in a frame, centred and scaled with its proportions kept. Mostra
 * does the work: it loads the file once to learn the natural size, shapes the container to it,
 * loads again at the final size and then swaps the waiting label for the picture. Load errors are
 * raised as VBA errors and end in falhou, which reports them and returns False. Part positions are
 * kept in twips, and place turns them into pixels, so a changed rectangle has no effect until
 * place runs. Setting the file or colour only stores it; the display follows at the next Mostra.
 */
#include "ShowImg.h"
#include "Services.h"
#include "Twips.h"
#include "Variant.h"
#include "VbError.h"
#include <QBitmap>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <exception>
#include <new>

namespace vex_img {

namespace {

// A lone quotation mark, which filePath refuses. Mostra on a control whose file was never set
// therefore reports a bad file name, while an empty name counts as no picture and raises nothing.
const QString kDefaultFicheiro = QStringLiteral("\"");
constexpr Ui::OleColor kDefaultCor = 0xFFFFFF;

// A path as the libraries may hold it ("\" accepted); empty when it cannot name a file at all.
QString filePath(const QString& ficheiro) {
    // One such character, or a control character, empties the whole result. The colon is allowed,
    // so C:\fotos\a.png passes and becomes C:/fotos/a.png.
    static const QString forbidden = QStringLiteral("\"<>|*?");
    for (QChar c : ficheiro) {
        if (forbidden.contains(c) || c.unicode() < 32) return {};
    }
    QString p = ficheiro;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

// The picture of a file, decoded no larger than `fit` (device pixels; proportions kept), so a
// camera photo costs only what is shown. `natural` gets the picture's own size, upright. An
// empty path gives an empty picture.
QImage loadPicture(const QString& ficheiro, const QSize& fit, QSize* natural = nullptr) {
    if (ficheiro.isEmpty()) return {};
    const QString path = filePath(ficheiro);
    // The name was not empty on entry, so an empty path here means a forbidden character.
    if (path.isEmpty()) VBA::Raise(VBA::errBadFileName);
    if (!QFileInfo(path).isFile()) VBA::Raise(VBA::errFileNotFound);
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Read from the file's header without decoding, and before any rotation is applied. Formats
    // that do not tell their size give an invalid one; those are decoded whole.
    const QSize stored = reader.size();
    if (stored.isValid()) {
        // The bit of Rotate90 is also set in Rotate270 and in the mirrored quarter turns, so this
        // catches each case where width and height change places.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const QSize upright = turned ? stored.transposed() : stored;
        if (natural) *natural = upright;
        QSize decoded = stored;
        if (fit.isValid() && (upright.width() > fit.width() || upright.height() > fit.height())) {
            // A 4000 x 3000 picture in a 400 x 400 fit becomes 400 x 300. The minimum of one pixel
            // keeps a very thin picture from shrinking to nothing.
            const QSize scaled = upright.scaled(fit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
            // The reader scales before it rotates, so a turned picture needs the size in stored
            // orientation: 300 x 400 upright is requested as 400 x 300.
            reader.setScaledSize(turned ? scaled.transposed() : scaled);
            // A reader that cannot decode at a smaller size decodes the whole picture first.
            if (reader.supportsOption(QImageIOHandler::ScaledSize)) decoded = scaled;
        }
        // Four bytes a pixel, against the reader's allocation limit (MB; 0: none).
        const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
        // Tested before reading, because a read over the limit just returns a null image and would
        // be reported as an invalid picture. With a limit of 128 MB, 8000 x 6000 pixels need
        // 192,000,000 bytes against 134,217,728 and are refused.
        if (limit > 0 && qint64(decoded.width()) * decoded.height() * 4 > limit)
            VBA::Raise(VBA::errOutOfMemory, {},
                       QStringLiteral("A imagem é grande demais para ser mostrada (%1 x %2 píxeis).")
                           .arg(upright.width()).arg(upright.height()));
    }
    QImage img = reader.read();
    if (img.isNull()) VBA::Raise(481, {}, QStringLiteral("Invalid picture"));
    // Without a size in the header the decoded image supplies it, already turned upright.
    if (natural && !stored.isValid()) *natural = img.size();
    return img;
}

// The pointer over the picture: a magnifying glass, hot spot at the centre of its lens (13, 9).
QCursor lensCursor() {
    QBitmap shape(32, 32), mask(32, 32);
    shape.fill(Qt::color0);
    mask.fill(Qt::color0);
    auto draw = [](QBitmap& bm, int width) {
        QPainter p(&bm);
        p.setPen(QPen(Qt::color1, width));
        p.drawEllipse(QPoint(13, 9), 7, 7);
        p.setPen(QPen(Qt::color1, width + 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(18, 14, 27, 23);
    };
    // Mask bits without shape bits show white and bits in both show black. The wider strokes in
    // the mask thus give the black glass a white rim, visible on dark pictures too.
    draw(mask, 4);
    draw(shape, 2);
    return QCursor(shape, mask, 13, 9);
}

} // namespace

// A picture part: the shown image (stretching its picture) or the hidden sizing box.
class ShowImg::ImageBox : public QWidget {
public:
    using QWidget::QWidget;
    QImage picture;
    bool stretch = false;
    std::function<void()> onDoubleClick;

protected:
    void paintEvent(QPaintEvent*) override {
        if (picture.isNull()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Fills the whole widget whatever its proportions, so the container must already have the
        // shape of the picture.
        if (stretch) p.drawImage(rect(), picture);
        else p.drawImage(0, 0, picture);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        // The hidden sizing box has no handler, hence the test for an empty function.
        if (e->button() == Qt::LeftButton && onDoubleClick) onDoubleClick();
    }
};

ShowImg::ShowImg(QWidget* parent) : QFrame(parent) {
    resize(Ui::twipsToPx(4800), Ui::twipsToPx(3600));
    setAutoFillBackground(true);
    setBackground(Ui::vbWindowBackground);
    // Runs before the parts exist and so only sets the frame; the placing of parts is skipped
    // while m_imagem is null.
    setOwnBorderStyle(0);

    m_caixa = new ImageBox(this);
    m_caixa->setObjectName(QStringLiteral("ImagemInvisivel"));
    m_invisivel = QRectF(120, 480, 495, 495);
    // Starts as a square and not as zero, so Mostra with an empty file name has sides it can
    // divide.
    m_natural = m_invisivel.size();
    m_caixa->hide();

    m_labelWidget = new QLabel(QStringLiteral("Carregar a imagem ..."), this);
    m_labelWidget->setObjectName(QStringLiteral("Label"));
    m_labelWidget->setAlignment(Qt::AlignCenter);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSizeF(8.25);
    f.setBold(true);
    m_labelWidget->setFont(f);
    QPalette lp = m_labelWidget->palette();
    lp.setColor(QPalette::WindowText, Ui::toQColor(Ui::vbHighlight));
    m_labelWidget->setPalette(lp);
    m_label = QRectF(120, 1320, 4335, 375);
    m_labelWidget->hide();

    m_imagem = new ImageBox(this);
    m_imagem->setObjectName(QStringLiteral("Contentor"));
    m_imagem->setCursor(lensCursor());
    m_imagem->onDoubleClick = [this] { openFile(); };
    m_contentor = QRectF(120, 120, 240, 240);
    m_imagem->hide();

    place(m_caixa, m_invisivel);
    place(m_labelWidget, m_label);
    place(m_imagem, m_contentor);
}

ShowImg::~ShowImg() = default;

QSize ShowImg::shownSize(const QRectF& twips) const {
    const double ratio = devicePixelRatioF();
    // Rounded up in device pixels, so the decoded picture is not smaller than the area it fills on
    // a high-density screen.
    return QSize(int(std::ceil(Ui::twipsToPx(twips.width()) * ratio)), int(std::ceil(Ui::twipsToPx(twips.height()) * ratio)))
        .expandedTo(QSize(1, 1));
}

void ShowImg::place(QWidget* w, const QRectF& t) {
    // Positions count from inside the frame: with a border of one pixel, a part at 0, 0 lands on
    // pixel 1, 1.
    const QPoint origin = contentsRect().topLeft();
    w->setGeometry(origin.x() + Ui::twipsToPx(t.left()), origin.y() + Ui::twipsToPx(t.top()),
                   Ui::twipsToPx(t.width()), Ui::twipsToPx(t.height()));
}

void ShowImg::setOwnBorderStyle(short style) {
    m_borderStyle = style;
    if (style == 1) {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
    } else {
        setFrameStyle(QFrame::NoFrame);
    }
    // The parts keep their places inside the border.
    if (m_imagem) {
        // m_imagem is created last, so once it is set the other two parts exist as well.
        place(m_caixa, m_invisivel);
        place(m_labelWidget, m_label);
        place(m_imagem, m_contentor);
    }
}

void ShowImg::setBackground(Ui::OleColor c) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Ui::toQColor(c));
    setPalette(pal);
}

QImage ShowImg::Picture() const { return m_imagem->picture; }

bool ShowImg::Mostra() {
    try {
        const float width = float(Ui::pxToTwips(this->width()));
        const float height = float(Ui::pxToTwips(this->height()));

        m_label.moveTop((height - float(m_label.height())) / 2);
        m_label.setWidth(width);
        place(m_labelWidget, m_label);

        // The container starts as a square on the shorter side, the largest area a picture of
        // either orientation may use.
        const float side = width > height ? height : width;
        m_contentor = QRectF(0, 0, side, side);
        place(m_imagem, m_contentor);

        m_imagem->hide();
        m_imagem->stretch = true;
        m_labelWidget->show();
        // Decoding blocks the event loop, so the waiting label is painted now. Handlers of other
        // events may run in the next call, before the file name is read.
        repaint();
        QCoreApplication::processEvents();

        m_caixa->hide();
        QSize natural;
        // The first load is limited to the square and serves to get the upright natural size; its
        // picture is dropped after the second load.
        m_caixa->picture = loadPicture(m_ficheiro, shownSize(m_contentor), &natural);
        if (!m_caixa->picture.isNull()) {
            // Skipped for an empty name, in which case the proportions of the previous picture
            // stay in force.
            m_natural = QSizeF(Ui::pxToTwips(natural.width()), Ui::pxToTwips(natural.height()));
            m_invisivel.setSize(m_natural);
        }
        const float w = float(m_natural.width()), h = float(m_natural.height());
        // Only the shorter side shrinks: in a square of 3600 twips a 3000 x 4000 picture gets a
        // width of 3600 x 0.75 = 2700. Equal sides take the other branch with a factor of 1.
        if (h > w) m_contentor.setWidth(float(float(m_contentor.width()) * (double(w) / double(h))));
        else m_contentor.setHeight(float(float(m_contentor.height()) * (double(h) / double(w))));

        m_imagem->picture = loadPicture(Ficheiro(), shownSize(m_contentor));
        m_caixa->picture = QImage();

        // Half the space left over goes on each side: 4800 wide with a picture of 3600 starts at
        // 600.
        m_contentor.moveLeft((width - float(m_contentor.width())) / 2);
        m_contentor.moveTop((height - float(m_contentor.height())) / 2);
        place(m_imagem, m_contentor);

        // Switching the border on moves the parts inside it, so it comes after the container has
        // its final rectangle.
        setOwnBorderStyle(1);
        setBackground(m_corDeFundo);
        m_labelWidget->hide();
        m_imagem->show();
        m_imagem->update();
        return true;
    } catch (const VBA::Error& e) {
        return falhou(e);
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception, so its clause has to stand before the general one
        // to be reported as out of memory.
        return falhou(VBA::Error(VBA::errOutOfMemory, QStringLiteral("vex_img"), QStringLiteral("Out of memory")));
    } catch (const std::exception& e) {
        return falhou(VBA::Error(51, QStringLiteral("vex_img"), QString::fromLocal8Bit(e.what())));
    } catch (...) {
        return falhou(VBA::Error(51, QStringLiteral("vex_img"), QStringLiteral("Internal error")));
    }
}

// Every failure to show the picture ends the same way: its box, the empty container, False.
bool ShowImg::falhou(const VBA::Error& e) {
    Ui::ShowError(e, QStringLiteral("Na função Mostra do ShowImg"), Ui::vbOKOnly, QStringLiteral("vex_img"));
    // Mostra shows the waiting label and hides the picture before loading, so both are switched
    // back here.
    m_labelWidget->hide();
    m_imagem->show();
    m_imagem->update();
    return false;
}

quint8 ShowImg::Reset() {
    m_imagem->picture = QImage();
    m_imagem->hide();
    setOwnBorderStyle(1);
    setBackground(m_corDeFundo);
    // Cleared to empty and not to the default name, so a Mostra that follows finds no picture and
    // raises no error.
    m_ficheiro.clear();
    return 0;
}

void ShowImg::setFicheiro(const QString& New_Ficheiro) {
    m_ficheiro = New_Ficheiro;
    emit PropertyChanged(QStringLiteral("Ficheiro"));
}

void ShowImg::setCorDeFundo(Ui::OleColor New_CorDeFundo) {
    m_corDeFundo = New_CorDeFundo;
    emit PropertyChanged(QStringLiteral("CorDeFundo"));
}

void ShowImg::openFile() {
    const QString path = filePath(m_ficheiro);
    // Unlike Mostra, a double click on an unusable or vanished file does nothing and shows no
    // message.
    if (path.isEmpty() || !QFileInfo(path).isFile()) return;
    Ui::Services::shell().open(QFileInfo(path).absoluteFilePath());
}

void ShowImg::InitProperties() {
    m_ficheiro = kDefaultFicheiro;
    m_corDeFundo = kDefaultCor;
}

void ShowImg::ReadProperties(const Ui::PropertyBag& bag) {
    // The default must match the one in WriteProperties, because a property bag leaves out values
    // equal to their default.
    m_ficheiro = VBA::CStr(bag.ReadProperty(QStringLiteral("Ficheiro"), kDefaultFicheiro));
    m_corDeFundo = Ui::OleColor(VBA::CLng(bag.ReadProperty(QStringLiteral("CorDeFundo"), qint32(kDefaultCor))));
}

void ShowImg::WriteProperties(Ui::PropertyBag& bag) const {
    bag.WriteProperty(QStringLiteral("Ficheiro"), m_ficheiro, kDefaultFicheiro);
    // The picture part's own border style (none) against the default of 1.
    bag.WriteProperty(QStringLiteral("BorderStyle"), int16_t(0), int16_t(1));
    // The colour travels as a signed 32-bit number. System colours have the top bit set and are
    // stored as negative values, which ReadProperties converts back unchanged.
    bag.WriteProperty(QStringLiteral("CorDeFundo"), qint32(m_corDeFundo), qint32(kDefaultCor));
}

} // namespace vex_img
