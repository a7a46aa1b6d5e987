#pragma once
// The grid window of the report templates (private to the library): each report's name and
// template, the template typed over in place. Escape hides it.
#include "Recordset.h"
#include <QDialog>

namespace DDSharpGridOLEDB2 { class SGGrid; }

namespace vex_geral {

class frmViewMapas : public QDialog {
    Q_OBJECT
public:
    explicit frmViewMapas(QWidget* parent = nullptr);
    ~frmViewMapas() override;

    // Formats the grid, binds `rs` and shows the window modally.
    void MostraModelos(const ADODB::RecordsetPtr& rs);
    void FormataGrelha();
    void CarregaGrelha(const ADODB::RecordsetPtr& rs);

    DDSharpGridOLEDB2::SGGrid* grdMapas = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
};

} // namespace vex_geral
