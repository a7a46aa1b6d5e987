#pragma once
// The pick window: the rows of a query in a grid inside a framed, sizable window without a
// control box. A pick (double-click, or Enter on the grid) or Esc hides it.
#include "ADODB.h"
#include "SGGrid.h"
#include <QDialog>
#include <QStringList>

class QFrame;
class QLabel;

namespace vex_listasX {

class frmNewList : public QDialog {
    Q_OBJECT
public:
    explicit frmNewList(QWidget* parent = nullptr);
    ~frmNewList() override;

    ADODB::ConnectionPtr MotorBD;
    QString Questao;
    bool ExistemLinhas = false;
    QString Chave;
    // The picked row: element 0 empty, element k the text of field k.
    QStringList Buffer{QString()};

    DDSharpGridOLEDB2::SGGrid* Grelha;
    QFrame* fundo;
    QFrame* fundo_input;
    QLabel* Simbolo;

    // The caption; the first call loads the window (centred on the screen).
    void setCaption(const QString& caption);
    // Reads the rows of Questao on MotorBD and binds them to the grid.
    void extracao();
    // Shows the window modally; returns once a pick or Esc has hidden it.
    void Mostrar();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void Load();
    void actForm();
    void pick(int row);
    void leave();

    bool m_loaded = false;
    ADODB::RecordsetPtr m_rs;
};

} // namespace vex_listasX
