#pragma once
// The progress window of a mail send or a file transfer. It has no logic beyond centring itself
// when it loads: its user writes the captions, bars and list, shows it without waiting, repaints
// it from its progress events, and hides and closes it at the end. Its controls are public so
// that the user reaches them directly, as it does their namesakes by object name.
//   Label1     title line, bold ("Transferência de ficheiros FTP")
//   descricao  status text, bold, empty at first
//   frNF/PbNf  "Número de ficheiros a transferir", files done; range 0 to 100
//   Frame2/pb  "Transferência", percent of the current transfer, or messages sent; 0 to 100
//   Lista      log lines of a transfer
#include <QWidget>

class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;

namespace vexCom {

class frmProgresso : public QWidget {
    Q_OBJECT
public:
    explicit frmProgresso(QWidget* parent = nullptr);
    ~frmProgresso() override;

    QLabel* Label1 = nullptr;
    QLabel* descricao = nullptr;
    QGroupBox* frNF = nullptr;
    QProgressBar* PbNf = nullptr;
    QGroupBox* Frame2 = nullptr;
    QProgressBar* pb = nullptr;
    QListWidget* Lista = nullptr;

    // Paints the window now (its user holds the interface thread while it works).
    void Refresh();

protected:
    void paintEvent(QPaintEvent* e) override;
};

} // namespace vexCom
