#pragma once
// The caller's windows a late-bound runner works on, as a host program builds them: the request
// window (control arrays with their element 0, the frames and buttons, "FrameDestino" with
// "NumeroVias", the property "Mapa" and the variable "destino") whose buttons call the runner
// back by name, and the viewer window with its controls "Visu_10" and "Visu_85".
#include "ControlArray.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace CrystalActiveXReportViewerLib10Ctl { class CrystalActiveXReportViewer; }

namespace Crystal3Teste {

class JanelaPedidos : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QObject* Mapa READ Mapa WRITE setMapa)
    Q_PROPERTY(int destino MEMBER destino)
public:
    JanelaPedidos();
    QObject* Mapa() const { return m_mapa; }
    void setMapa(QObject* m) { m_mapa = m; }
    int destino = -100;

    QFrame* Frame;
    QFrame* FrameBotoes;
    QFrame* FrameDestino;
    QLineEdit* NumeroVias;
    QPushButton *botao_ecran, *Botao_Impressora, *botao_conf, *Botao_pdf, *Botao_Sair;
    QPushButton *destinoEcran, *destinoImpressora;
    Ui::ControlArray<QLabel>* lblCampo;
    Ui::ControlArray<QCheckBox>* chkCampo;
    Ui::ControlArray<QDateEdit>* dtCampo;
    Ui::ControlArray<QListWidget>* EscolhaMultipla;
    Ui::ControlArray<QComboBox>* Combo;
    Ui::ControlArray<QLineEdit>* txtCampo;
    Ui::ControlArray<QPushButton>* Lista;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QPointer<QObject> m_mapa;
};

class JanelaVisualizador : public QWidget {
    Q_OBJECT
public:
    JanelaVisualizador();
    CrystalActiveXReportViewerLib10Ctl::CrystalActiveXReportViewer *Visu_10, *Visu_85;
};

} // namespace Crystal3Teste
