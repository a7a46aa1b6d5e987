#pragma once
// The picture viewer control: the host sets the path of a picture file in Ficheiro and calls
// Mostra; the picture is shown scaled into a square inside the control, proportions kept and
// centred, over the background colour CorDeFundo. Reset empties it. A double-click on the picture
// opens the file with its program. Sizes of the parts are kept in twips, as singles.
#include "OleColor.h"
#include "PropertyBag.h"
#include "VbError.h"
#include <QFrame>
#include <QImage>
#include <QRectF>

class QLabel;

namespace vex_img {

class ShowImg : public QFrame, public Ui::PersistentControl {
    Q_OBJECT
    Q_PROPERTY(QString Ficheiro READ Ficheiro WRITE setFicheiro)
    Q_PROPERTY(short BorderStyle READ BorderStyle)
    Q_PROPERTY(uint CorDeFundo READ CorDeFundo WRITE setCorDeFundo)

public:
    explicit ShowImg(QWidget* parent = nullptr);
    ~ShowImg() override;

    // Loads and shows the picture of Ficheiro; False (after the error box) when it cannot.
    Q_INVOKABLE bool Mostra();
    // Empties the control; always 0.
    Q_INVOKABLE quint8 Reset();

    QString Ficheiro() const { return m_ficheiro; }
    void setFicheiro(const QString& New_Ficheiro);
    // The control's own border style: 0 none, 1 fixed single.
    short BorderStyle() const { return m_borderStyle; }
    Ui::OleColor CorDeFundo() const { return m_corDeFundo; }
    void setCorDeFundo(Ui::OleColor New_CorDeFundo);

    void InitProperties() override;
    void ReadProperties(const Ui::PropertyBag& bag) override;
    void WriteProperties(Ui::PropertyBag& bag) const override;

    // Where the parts are, in twips inside the control (for hosts and tests).
    QRectF ContentorTwips() const { return m_contentor; }
    QRectF LabelTwips() const { return m_label; }
    // The picture shown (null when none).
    QImage Picture() const;

signals:
    void PropertyChanged(const QString& name);

private:
    bool falhou(const VBA::Error& e);
    class ImageBox;
    void place(QWidget* w, const QRectF& twips);
    // Device pixels of a part of `twips` (the size a picture is decoded at).
    QSize shownSize(const QRectF& twips) const;
    void setOwnBorderStyle(short style);
    void setBackground(Ui::OleColor c);
    void openFile();

    QString m_ficheiro;
    Ui::OleColor m_corDeFundo = 0xFFFFFF;
    short m_borderStyle = 0;
    QRectF m_contentor, m_label, m_invisivel;   // twips
    QSizeF m_natural;                           // the invisible box's inner size, twips
    ImageBox* m_imagem = nullptr;               // Contentor
    ImageBox* m_caixa = nullptr;                // ImagemInvisivel
    QLabel* m_labelWidget = nullptr;            // Label
};

} // namespace vex_img
