#pragma once
// The image-list control a form holds its icons in: pictures of one size, numbered from 1 (or
// found by key), each drawn into a DC at a position in twips; BackColor fills behind a picture
// drawn normally. hImageList is the list as the image-list functions of Gdi.h take it, made
// again after the pictures change.
//
// Errors: 35600 "Index out of bounds" for a number or key that names no picture; 380 for a
// picture that is not an image or an image size set while pictures are held.
#include "Gdi.h"
#include "OleColor.h"
#include <QList>
#include <QObject>

namespace MSComctlLib {

// Styles of Draw; other bits pass on as the image-list drawing styles (ILD_SELECTED blends).
enum ImlDrawConstants : int { imlNormal = 0, imlTransparent = 1, imlSelected = 2, imlFocus = 3 };

class ImageList;

class ListImage {
public:
    int Index() const { return m_index; }
    const QString& Key() const { return m_key; }
    const QImage& Picture() const { return m_picture; }
    // Draws the picture with its top-left corner at (x, y) twips of the DC; imlNormal paints the
    // control's BackColor behind it, imlTransparent the picture alone; the other bits blend it
    // with the highlight colour as the image-list styles do (ILD_BLEND25 2, ILD_SELECTED 4).
    void Draw(Win32::HDC hdc, int x, int y, int style = imlNormal) const;

private:
    friend class ImageList;
    const ImageList* m_owner = nullptr;
    int m_index = 0;
    QString m_key;
    QImage m_picture;
};

class ImageList : public QObject {
    Q_OBJECT
    Q_PROPERTY(int ImageWidth READ ImageWidth WRITE setImageWidth)
    Q_PROPERTY(int ImageHeight READ ImageHeight WRITE setImageHeight)
    Q_PROPERTY(uint BackColor READ BackColor WRITE setBackColor)

public:
    explicit ImageList(QObject* parent = nullptr);
    ~ImageList() override;

    // Pixels; 0 until set or taken from the first picture.
    int ImageWidth() const { return m_width; }
    void setImageWidth(int px);
    int ImageHeight() const { return m_height; }
    void setImageHeight(int px);
    Ui::OleColor BackColor() const { return m_backColor; }
    void setBackColor(Ui::OleColor c) { m_backColor = c; }

    // The pictures (ListImages): count, by number from 1 or by key, add (at the end), clear.
    int Count() const { return int(m_images.size()); }
    const ListImage& ListImages(int index) const;
    const ListImage& ListImages(const QString& key) const;
    const ListImage& Add(const QImage& picture, const QString& key = {});
    void Clear();

    Win32::HIMAGELIST hImageList() const;

private:
    QList<std::shared_ptr<ListImage>> m_images;
    int m_width = 0, m_height = 0;
    Ui::OleColor m_backColor = Ui::vbButtonFace;
    mutable Win32::HIMAGELIST m_list = 0;
    void dropList();
};

} // namespace MSComctlLib
