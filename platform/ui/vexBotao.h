#pragma once
// The maker's push button that the suite's dialogs and the navigation bar use: a caption with
// an access key ("&Confirmar"), an optional picture beside or instead of it, the host's settings
// (Extender.h) as properties, and Click. A button whose CausesValidation is True raises no Click
// when the validation of the control it takes the focus from is cancelled (Validation.h).
#include "OleColor.h"
#include "PropertyBag.h"
#include <QPushButton>

namespace vexBotoes {

class vexBotao : public QPushButton, public Ui::PersistentControl {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(bool Enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(bool Visible READ Visible WRITE setVisible)
    Q_PROPERTY(int Left READ Left WRITE setLeft)
    Q_PROPERTY(int Top READ Top WRITE setTop)
    Q_PROPERTY(int Width READ Width WRITE setWidth)
    Q_PROPERTY(int Height READ Height WRITE setHeight)
    Q_PROPERTY(int TabIndex READ TabIndex WRITE setTabIndex)
    Q_PROPERTY(QString Tag READ Tag WRITE setTag)
    Q_PROPERTY(bool CausesValidation READ CausesValidation WRITE setCausesValidation)
    Q_PROPERTY(QString ToolTipText READ ToolTipText WRITE setToolTipText)
    Q_PROPERTY(QByteArray Picture READ Picture WRITE setPicture)
    Q_PROPERTY(int PictureAlign READ PictureAlign WRITE setPictureAlign)
    Q_PROPERTY(int PictureSize READ PictureSize WRITE setPictureSize)
    Q_PROPERTY(uint BackColor READ BackColor WRITE setBackColor)

public:
    // Picture placement (saved as "imgalign"): any value but ImgAlone puts it left of the caption.
    enum ImgAlign { ImgLeftOfCaption = 2, ImgAlone = 4 };

    explicit vexBotao(QWidget* parent = nullptr);
    ~vexBotao() override;

    QString Caption() const;
    void setCaption(const QString& caption);
    bool Visible() const;
    int Left() const;
    void setLeft(int twips);
    int Top() const;
    void setTop(int twips);
    int Width() const;
    void setWidth(int twips);
    int Height() const;
    void setHeight(int twips);
    int TabIndex() const;
    void setTabIndex(int index);
    QString Tag() const { return m_tag; }
    void setTag(const QString& tag) { m_tag = tag; }
    bool CausesValidation() const { return m_causesValidation; }
    void setCausesValidation(bool value) { m_causesValidation = value; }
    QString ToolTipText() const { return toolTip(); }
    void setToolTipText(const QString& text) { setToolTip(text); }
    // The picture as the bytes of its image file (GIF, PNG, BMP, ICO...); empty for none.
    QByteArray Picture() const { return m_picture; }
    void setPicture(const QByteArray& imageFile);
    int PictureAlign() const { return m_imgAlign; }
    void setPictureAlign(int align);
    int PictureSize() const { return m_imgSize; }
    void setPictureSize(int pixels);
    Ui::OleColor BackColor() const { return m_backColor; }
    void setBackColor(Ui::OleColor color);

    Q_INVOKABLE void SetFocus();
    Q_INVOKABLE void ZOrder(int position = 0);

    void InitProperties() override;
    void ReadProperties(const Ui::PropertyBag& bag) override;
    void WriteProperties(Ui::PropertyBag& bag) const override;

signals:
    void Click();
    void PropertyChanged(const QString& name);

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void applyPicture();
    bool takeFocusForClick(Qt::FocusReason reason);

    QString m_caption;
    QString m_tag;
    bool m_causesValidation = true;
    QByteArray m_picture;
    int m_imgAlign = 0;
    int m_imgSize = 16;
    Ui::OleColor m_backColor = Ui::vbButtonFace;
    int m_capAlign = 2, m_backStyle = 2, m_cGradient = 0, m_capStyle = 0, m_mode = 0;
    bool m_value = false;
};

} // namespace vexBotoes
