#pragma once
// What the FTP and SFTP settings windows share: a column of captioned input boxes ("Titulo" and
// "campo" control arrays) right of a decorated band, the "&Confirmar" and "Ca&ncelar" buttons,
// centring and filling when the window loads, saving and closing on confirm, closing without
// saving on cancel or from the title bar. Modeless; the window deletes itself when it closes.
#include "ControlArray.h"
#include "vexBotao.h"
#include "vex_input.h"
#include <QDialog>

class QLabel;

namespace vexCom::detail {

class ConfigWindow : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString percurso MEMBER percurso)
public:
    QString percurso;     // the settings file; set before the window is shown

    // Writes the controls to the file.
    virtual void Gravar() = 0;

    Ui::ControlArray<QLabel> Titulo;
    Ui::ControlArray<Vex_campo::vex_input> campo;
    vexBotoes::vexBotao* btConf = nullptr;
    vexBotoes::vexBotao* btCancelar = nullptr;

protected:
    ConfigWindow(const char* name, const QString& caption, int widthTwips, int heightTwips, int bandTwips,
                 QWidget* parent);
    // A caption and its box; `labelWidth` and `boxWidth` in twips.
    Vex_campo::vex_input* field(int index, const QString& caption, int left, int labelTop, int labelWidth,
                                int boxWidth);
    // The buttons, created last so that they close the tab order.
    void buttons(int confLeft, int cancelLeft);
    // Fills the controls from the file (the window's load step).
    virtual void carrega() = 0;

    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    int m_bandTwips;
    bool m_loaded = false;
};

} // namespace vexCom::detail
