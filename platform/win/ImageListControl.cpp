/*
 * Keeps a list of equally sized pictures and draws them, singly through ListImage or as one native
 * image list. Add scales each picture to the common size, which the first one sets if nobody did.
 * The native list is built from the pictures when hImageList is first asked for, and Add and Clear
 * destroy it, so a handle obtained earlier must not be used after either call.
 */
#include "ImageListControl.h"
#include "Twips.h"
#include "VbError.h"
#include <QPainter>

namespace MSComctlLib {

using namespace Win32;

namespace {
const QString kSource = QStringLiteral("ImageList");
[[noreturn]] void outOfBounds() { VBA::Raise(35600, kSource, QStringLiteral("Index out of bounds")); }
} // namespace

void ListImage::Draw(HDC hdc, int x, int y, int style) const {
    const int px = Ui::twipsToPx(x), py = Ui::twipsToPx(y);
    QImage img(m_picture.size(), QImage::Format_ARGB32);
    // The picture is first laid over its backdrop here, because the image-list draw below adds
    // ILD_TRANSPARENT in either case.
    if (style & imlTransparent) img.fill(Qt::transparent);
    else img.fill(Ui::toQColor(m_owner->BackColor()));
    {
        QPainter p(&img);
        p.drawImage(0, 0, m_picture);
    }
    const HIMAGELIST one = ImageList_Create(img.width(), img.height(), ILC_COLOR32 | ILC_MASK, 1, 1);
    ImageList_AddImage(one, img);
    ImageList_Draw(one, 0, hdc, px, py, quint32(style) | ILD_TRANSPARENT);
    ImageList_Destroy(one);
}

ImageList::ImageList(QObject* parent) : QObject(parent) {}

ImageList::~ImageList() { dropList(); }

void ImageList::setImageWidth(int px) {
    if (!m_images.isEmpty() || px < 0) VBA::Raise(VBA::errInvalidPropertyValue, kSource);
    m_width = px;
}

void ImageList::setImageHeight(int px) {
    if (!m_images.isEmpty() || px < 0) VBA::Raise(VBA::errInvalidPropertyValue, kSource);
    m_height = px;
}

const ListImage& ImageList::ListImages(int index) const {
    if (index < 1 || index > m_images.size()) outOfBounds();
    return *m_images[index - 1];
}

const ListImage& ImageList::ListImages(const QString& key) const {
    for (const auto& i : m_images) {
        // An empty key matches nothing, so pictures added without a key are found by number only.
        // Among equal keys the earliest picture wins.
        if (!key.isEmpty() && i->m_key.compare(key, Qt::CaseInsensitive) == 0) return *i;
    }
    outOfBounds();
}

const ListImage& ImageList::Add(const QImage& picture, const QString& key) {
    if (picture.isNull()) VBA::Raise(VBA::errInvalidPropertyValue, kSource);
    if (m_width == 0) m_width = picture.width();
    if (m_height == 0) m_height = picture.height();
    auto image = std::make_shared<ListImage>();
    image->m_owner = this;
    image->m_key = key;
    // scaled() stretches without keeping proportions: a 32x16 picture in a 16x16 list becomes
    // 16x16.
    image->m_picture = picture.size() == QSize(m_width, m_height)
                           ? picture.convertToFormat(QImage::Format_ARGB32)
                           : picture.convertToFormat(QImage::Format_ARGB32).scaled(m_width, m_height);
    m_images << image;
    image->m_index = int(m_images.size());
    dropList();
    return *image;
}

void ImageList::Clear() {
    // The image size stays set, so pictures added later are still scaled to it.
    m_images.clear();
    dropList();
}

HIMAGELIST ImageList::hImageList() const {
    if (!m_list && !m_images.isEmpty()) {
        m_list = ImageList_Create(m_width, m_height, ILC_COLOR32 | ILC_MASK, int(m_images.size()), 1);
        for (const auto& i : m_images) ImageList_AddImage(m_list, i->m_picture);
    }
    return m_list;
}

void ImageList::dropList() {
    if (m_list) ImageList_Destroy(std::exchange(m_list, 0));
}

} // namespace MSComctlLib
