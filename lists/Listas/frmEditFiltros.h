#pragma once
// The filter editor: the value, the operation (one of twelve) and whether letter case counts,
// for one column of the list window.
#include <QDialog>
#include <QStringList>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vex_listas {

class crmVwLstXRptFiltros;

class frmEditFiltros : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString Coluna READ Coluna WRITE setColuna)
    Q_PROPERTY(QString Filtro READ Filtro WRITE setFiltro)
    Q_PROPERTY(QString Operacao READ Operacao WRITE setOperacao)
    Q_PROPERTY(bool Cancelou READ Cancelou)
    Q_PROPERTY(bool DiferenciarCase READ DiferenciarCase)
public:
    explicit frmEditFiltros(QWidget* parent = nullptr);
    ~frmEditFiltros() override;

    QString Coluna() const { return m_coluna; }
    void setColuna(const QString& v) { m_coluna = v; }
    QString Filtro() const { return m_filtro; }
    void setFiltro(const QString& v) { m_filtro = v; }
    QString Operacao() const { return m_operacao; }
    void setOperacao(const QString& v) { m_operacao = v; }
    bool Cancelou() const { return m_cancelou; }
    bool DiferenciarCase() const { return m_diferenciarCase; }
    QWidget* ParentForm() const { return m_parentForm; }
    void setParentForm(QWidget* w) { m_parentForm = w; }
    void setFiltros(std::shared_ptr<crmVwLstXRptFiltros> f) { m_filtros = std::move(f); }

    // Fills the controls and shows the editor modally; returns when it hides. A failure is
    // shown in a message box and counts as a cancel.
    void Editar();

    // Controls.
    QLabel* lblNumAssit;
    QFrame* GroupBox1;
    QLabel* lblColuna;
    QComboBox* cbxOperacoes;
    QLineEdit* txtFiltro;
    QCheckBox* chkBxMaiusculas;
    QPushButton* cmdConfirmar;
    QPushButton* cmdCancelar;

public slots:
    void cmdConfirmar_Click();
    void cmdCancelar_Click();
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QString m_coluna, m_filtro, m_operacao;
    bool m_cancelou = false;
    bool m_diferenciarCase = false;
    QWidget* m_parentForm = nullptr;
    std::shared_ptr<crmVwLstXRptFiltros> m_filtros;
    QStringList m_tokens;
};

} // namespace vex_listas
