/*
 * Turns the dialog component's properties into a request for the file dialog service and stores
 * the chosen path back in FileName. ShowOpen and ShowSave differ only in the service call they
 * make.
 */
#include "CommonDialog.h"
#include "Registry.h"
#include "Services.h"
#include "VbError.h"

namespace MSComDlg {
namespace {

const Registry::Registration registoCommonDialog(QStringLiteral("MSComDlg.CommonDialog"), [] { return new CommonDialog; });

Ui::FileDialogRequest pedidoDoCommonDialog(const CommonDialog& d) {
    Ui::FileDialogRequest r;
    r.title = d.DialogTitle;
    r.filter = d.Filter;
    // Zero or a negative index selects the first filter.
    r.filterIndex = d.FilterIndex > 0 ? d.FilterIndex : 1;
    r.initialDir = d.InitDir;
    r.fileName = d.FileName;
    r.defaultExt = d.DefaultExt;
    // The flags are tested bit by bit, so 4098 (4096 + 2) turns on both options.
    r.mustExist = (d.Flags & 4096) != 0;
    r.overwritePrompt = (d.Flags & 2) != 0;
    return r;
}

} // namespace

void CommonDialog::ShowOpen() {
    // An empty result means cancelled: FileName stays untouched, and an error is raised only under
    // CancelError.
    if (auto f = Ui::Services::fileDialog().openFile(pedidoDoCommonDialog(*this))) FileName = *f;
    else if (CancelError) VBA::Raise(cdlCancel, QStringLiteral("CommonDialog"), QStringLiteral("Cancel was selected."));
}

void CommonDialog::ShowSave() {
    if (auto f = Ui::Services::fileDialog().saveFile(pedidoDoCommonDialog(*this))) FileName = *f;
    else if (CancelError) VBA::Raise(cdlCancel, QStringLiteral("CommonDialog"), QStringLiteral("Cancel was selected."));
}

} // namespace MSComDlg
