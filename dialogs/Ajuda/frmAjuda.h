#pragma once
// The help window: a rich-text file shown and edited in a text box under a toolbar of nine keys
// (save, bold, italic, underline, left, centre, right, font, colour), with the file name in the
// status bar. It docks at the top right corner of the screen and is never smaller than
// 5000 x 5000 twips.
//
// Saving goes back to the file that was loaded (nothing when none was), through the atomic
// writer, after the password prompt when one is needed; a failed save shows the "Erro " box and
// leaves the old file. A cancelled font or colour dialog changes nothing. The password is kept
// only as the prompt's digest.
#include <QLabel>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>
#include <QWidget>

namespace Ajuda {

class frmAjuda : public QWidget {
    Q_OBJECT
public:
    explicit frmAjuda(QWidget* parent = nullptr);

    bool NecessitaPassword = false;
    void setPassword(const QString& password);

    // Loads the file when it is a regular file; raises 321 for one that is no rich text.
    void AbrirFicheiro(const QString& NomeFicheiro);
    void SalvarFicheiro(const QString& NomeFicheiro);
    QString ficheiro() const { return m_file; }

    void TextoBold();
    void TextoItalico();
    void textoUnderline();
    void textoLeft();
    void textoCentro();
    void textoRight();
    void TExtoFontes();
    void textoCores();
    // The rich-text box's alignment of the selection: 0 left, 1 right, 2 centre.
    int SelAlignment() const;

    // A toolbar key ("Gravar", "Bold", ...): the first key that matches, with case, runs.
    Q_INVOKABLE void Toolbar_ButtonClick(const QString& key);

    QToolBar* Toolbar;
    QStatusBar* StatusBar;
    QLabel* StatusPanel1;
    // The first panel's text as it was set (the panel shows a long name shortened in the middle,
    // the whole of it as its tool tip).
    QString panelText() const { return m_panelText; }
    QTextEdit* Texto;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void setAlignment(Qt::Alignment a);
    template <class Test, class Set> void toggle(Test isOn, Set set);

    void showPanelText();

    QString m_file;
    QString m_panelText;
    QByteArray m_passwordDigest;
    bool m_placed = false;
};

} // namespace Ajuda
