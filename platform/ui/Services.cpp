/*
 * Puts message boxes, dialogs, printing, mail and sound behind services that can be replaced at
 * run time. Each kind has a Slot with a real implementation and an optional installed one, and the
 * Services accessors give the installed one when there is any. MsgBox, InputBox and the error
 * helpers go through the accessors too, so a replacement sees their calls. Accessors return plain
 * references: a service must stay alive until a call on it has returned, even if install swaps it
 * out meanwhile.
 */
#include "Services.h"
#include "AtomicFile.h"
#include "LibraryOnUse.h"
#include <QApplication>
#include <QColorDialog>
#include <QFontDialog>
#include <QStandardPaths>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <algorithm>
#include <QProcess>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>
#include <utility>

namespace Ui {

namespace {

// Parent for the dialogs below, so they open over the window in use; null when no window of the
// program is active.
QWidget* activeWindow() { return QApplication::activeWindow(); }

// "Texto (*.txt)|*.txt|Todos|*.*" -> Qt's "Texto (*.txt);;Todos (*.*)" and the chosen index.
QString qtFilter(const QString& filter, int index, QString* selected) {
    const QStringList parts = filter.split('|');
    QStringList out;
    // Descriptions and patterns come in pairs; a last description without a pattern is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i];
        const QString pats = QString(parts[i + 1]).replace(';', ' ');
        // Qt reads the patterns from the parentheses, separated by spaces, so they must be there.
        // "Texto|*.txt;*.csv" becomes "Texto (*.txt *.csv)", and parentheses holding something
        // else are replaced: "Fotos (JPEG)|*.jpg" becomes "Fotos (*.jpg)".
        if (!desc.contains('(')) desc += " (" + pats + ")";
        else if (!desc.contains(pats)) desc = desc.left(desc.indexOf('(')).trimmed() + " (" + pats + ")";
        out << desc;
    }
    // The index counts from 1, and 0 means the first filter too. An index past the end leaves the
    // output string untouched, and the dialog then keeps its own initial filter.
    if (index == 0) index = 1;
    if (selected && index >= 1 && index <= out.size()) *selected = out[index - 1];
    return out.join(QStringLiteral(";;"));
}

class QtMessageBox : public MessageBoxService {
public:
    int show(const QString& prompt, int style, const QString& title) override {
        QMessageBox box(activeWindow());
        box.setWindowTitle(title);
        box.setText(prompt);
        // The icon is one number in bits 4 to 6, not a set of flags: vbExclamation is 48, the bits
        // of vbCritical (16) and vbQuestion (32) together. The masked value is therefore compared
        // whole.
        switch (style & 0x70) {
        case vbCritical: box.setIcon(QMessageBox::Critical); break;
        case vbQuestion: box.setIcon(QMessageBox::Question); break;
        case vbExclamation: box.setIcon(QMessageBox::Warning); break;
        case vbInformation: box.setIcon(QMessageBox::Information); break;
        default: break;
        }
        // Pairs a button's text with the answer it gives. The list of created buttons below keeps
        // the same order, so one index serves both.
        struct B { const char* text; int result; };
        QList<B> buttons;
        switch (style & 0x7) {
        case vbOKCancel: buttons = {{"OK", vbOK}, {"Cancelar", vbCancel}}; break;
        case vbAbortRetryIgnore: buttons = {{"&Abortar", vbAbort}, {"&Repetir", vbRetry}, {"&Ignorar", vbIgnore}}; break;
        case vbYesNoCancel: buttons = {{"&Sim", vbYes}, {"&Não", vbNo}, {"Cancelar", vbCancel}}; break;
        case vbYesNo: buttons = {{"&Sim", vbYes}, {"&Não", vbNo}}; break;
        case vbRetryCancel: buttons = {{"&Repetir", vbRetry}, {"Cancelar", vbCancel}}; break;
        default: buttons = {{"OK", vbOK}}; break;
        }
        QList<QPushButton*> made;
        for (const B& b : buttons) {
            // The role guides how the platform arranges the buttons; the answer itself is found
            // from the clicked button further down.
            const auto role = (b.result == vbCancel || b.result == vbNo || b.result == vbAbort) ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
            made << box.addButton(QString::fromUtf8(b.text), role);
        }
        // Bits 8 and 9 hold the default button counted from 0: style 256 gives 1, the second
        // button. A number beyond the buttons present leaves the choice to Qt.
        const int def = (style >> 8) & 0x3;
        if (def < made.size()) box.setDefaultButton(made[def]);
        if (style & 0x7) {
            // Esc answers Cancel where there is one, else the last button; OK-only boxes close on Esc.
            for (int i = 0; i < buttons.size(); ++i) if (buttons[i].result == vbCancel) box.setEscapeButton(made[i]);
        } else {
            box.setEscapeButton(made[0]);
        }
        box.exec();
        // The clicked button's position gives the answer. When none of them was clicked, a box
        // with a choice gives vbCancel and an OK-only box vbOK.
        for (int i = 0; i < made.size(); ++i) if (box.clickedButton() == made[i]) return buttons[i].result;
        return (style & 0x7) ? vbCancel : vbOK;
    }
};

class QtInputBox : public InputBoxService {
public:
    std::optional<QString> ask(const QString& prompt, const QString& title, const QString& def) override {
        bool ok = false;
        const QString t = QInputDialog::getText(activeWindow(), title, prompt, QLineEdit::Normal, def, &ok);
        // The flag tells a cancel from an accepted empty text, which the returned string alone
        // could not.
        if (!ok) return std::nullopt;
        return t;
    }
};

class QtFileDialog : public FileDialogService {
public:
    std::optional<QString> openFile(const FileDialogRequest& r) override { return run(r, false); }
    std::optional<QString> saveFile(const FileDialogRequest& r) override { return run(r, true); }

private:
    // Opening and saving share this setup and differ in the accept mode and the file mode.
    std::optional<QString> run(const FileDialogRequest& r, bool save) {
        QFileDialog d(activeWindow(), r.title);
        QString selected;
        d.setNameFilter(qtFilter(r.filter, r.filterIndex, &selected));
        // Has to follow setNameFilter, as it selects among the filters already set.
        if (!selected.isEmpty()) d.selectNameFilter(selected);
        if (!r.initialDir.isEmpty()) d.setDirectory(r.initialDir);
        // Comes after the directory, so a name without a path is looked up there.
        if (!r.fileName.isEmpty()) d.selectFile(r.fileName);
        if (!r.defaultExt.isEmpty()) d.setDefaultSuffix(r.defaultExt);
        d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Saving accepts a name that does not exist yet; opening does so too unless the request
        // demands an existing file.
        d.setFileMode(save ? QFileDialog::AnyFile : (r.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
        if (!r.overwritePrompt) d.setOption(QFileDialog::DontConfirmOverwrite);
        if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return std::nullopt;
        return d.selectedFiles().first();
    }
};

class QtFolderDialog : public FolderDialogService {
public:
    std::optional<QString> chooseFolder(const QString& title, const QString& start) override {
        // Qt reports a cancel as an empty path.
        const QString d = QFileDialog::getExistingDirectory(activeWindow(), title, start);
        if (d.isEmpty()) return std::nullopt;
        return d;
    }
};

// The printer dialog and the printers' list live in libveltrix_platform_uiprint.so with Qt's
// printing module, loaded on first use: a program that never prints does not load them.
class LoadedPrinterService : public PrinterService {
public:
    QStringList printers() override { return real().printers(); }
    QString defaultPrinter() override { return real().defaultPrinter(); }
    std::optional<PrintChoice> choosePrinter(const PrintChoice& current) override { return real().choosePrinter(current); }

private:
    // The library is loaded by the first call of any of the three methods, even one that just
    // lists printers, and the service is then kept for later calls. The cast checks nothing, so
    // the function type here must match the exported function in PrinterDialog.cpp.
    PrinterService& real() {
        if (!m_real) {
            auto* make = reinterpret_cast<PrinterService* (*)()>(
                VBA::requireLibraryEntry("libveltrix_platform_uiprint.so", "veltrix_ui_make_printer_service"));
            m_real.reset(make());
        }
        return *m_real;
    }
    std::unique_ptr<PrinterService> m_real;
};

class QtShell : public ShellService {
public:
    bool open(const QString& target) override {
        // Text with "://" or starting with "mailto:" is parsed as a URL and the rest is taken as a
        // file path. In a path such as /tmp/a#1.txt the # then stays part of the name instead of
        // starting a fragment.
        const QUrl url = target.contains(QLatin1String("://")) || target.startsWith(QLatin1String("mailto:"))
                             ? QUrl(target) : QUrl::fromLocalFile(target);
        return QDesktopServices::openUrl(url);
    }
    // True means the program was started; its exit code is not known here. Arguments go over as a
    // list, so spaces in them need no quoting.
    bool run(const QString& program, const QStringList& arguments) override {
        return QProcess::startDetached(program, arguments);
    }
};

class QtMail : public MailService {
public:
    bool send(const MailMessage& m) override {
        // xdg-email takes the message as arguments; no shell is involved.
        QStringList args;
        args << QStringLiteral("--utf8");
        // The option is repeated for every address, as with --bcc and --attach below.
        for (const QString& c : m.cc) args << QStringLiteral("--cc") << c;
        for (const QString& c : m.bcc) args << QStringLiteral("--bcc") << c;
        if (!m.subject.isEmpty()) args << QStringLiteral("--subject") << m.subject;
        if (!m.body.isEmpty()) args << QStringLiteral("--body") << m.body;
        for (const QString& a : m.attachments) args << QStringLiteral("--attach") << a;
        args << m.to;
        // The result tells whether xdg-email started, not whether a message was sent.
        return QProcess::startDetached(QStringLiteral("xdg-email"), args);
    }
};

class QtFontDialog : public FontDialogService {
public:
    std::optional<QFont> chooseFont(const QFont& current) override {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, current, activeWindow());
        // On a cancel getFont still returns a font, so the flag has to decide.
        if (!ok) return std::nullopt;
        return f;
    }
};

class QtColorDialog : public ColorDialogService {
public:
    std::optional<QColor> chooseColor(const QColor& current) override {
        const QColor c = QColorDialog::getColor(current, activeWindow());
        // An invalid colour is how Qt reports a cancel.
        if (!c.isValid()) return std::nullopt;
        return c;
    }
};

class ProcessSound : public SoundService {
public:
    // Blocks the caller until a player has finished or the waiting time has run out. The players
    // are tried in order, and one that is not installed or does not start within two seconds is
    // passed over.
    void play(const QString& file) override {
        if (file.isEmpty() || !VBA::isRegularFile(file)) return;
        for (const char* player : {"paplay", "aplay"}) {
            const QString program = QStandardPaths::findExecutable(QString::fromLatin1(player));
            if (program.isEmpty()) continue;
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // The player's normal output is discarded, while its error messages go to the
            // program's own error stream.
            p.setStandardOutputFile(QProcess::nullDevice());
            p.start(program, QStringList{file});
            if (!p.waitForStarted(2000)) continue;
            if (!p.waitForFinished(MaxWaitMs)) {
                // kill does not wait for the process to end, so up to a second is allowed for that
                // before the QProcess object is destroyed.
                p.kill();
                p.waitForFinished(1000);
            }
            if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return;
            // paplay without a sound server fails at once: try the next player
        }
    }
};

// The real service is kept beside the installed one, so removing a replacement needs no new
// object. One of the two must be non-null when get is called.
template <class S> struct Slot {
    std::shared_ptr<S> installed;
    std::shared_ptr<S> real;
    S& get() { return installed ? *installed : *real; }
};

// A static inside a function is built on the first call, so the slots do not depend on the order
// in which globals are initialised. The ones below work alike.
Slot<MessageBoxService>& msgSlot() { static Slot<MessageBoxService> s{nullptr, std::make_shared<QtMessageBox>()}; return s; }
Slot<InputBoxService>& inputSlot() { static Slot<InputBoxService> s{nullptr, std::make_shared<QtInputBox>()}; return s; }
Slot<FileDialogService>& fileSlot() { static Slot<FileDialogService> s{nullptr, std::make_shared<QtFileDialog>()}; return s; }
Slot<FolderDialogService>& folderSlot() { static Slot<FolderDialogService> s{nullptr, std::make_shared<QtFolderDialog>()}; return s; }
// Creating this one loads nothing yet; the printing library waits for the first call on the
// service.
Slot<PrinterService>& printerSlot() { static Slot<PrinterService> s{nullptr, std::make_shared<LoadedPrinterService>()}; return s; }
Slot<ShellService>& shellSlot() { static Slot<ShellService> s{nullptr, std::make_shared<QtShell>()}; return s; }
Slot<MailService>& mailSlot() { static Slot<MailService> s{nullptr, std::make_shared<QtMail>()}; return s; }
Slot<FontDialogService>& fontSlot() { static Slot<FontDialogService> s{nullptr, std::make_shared<QtFontDialog>()}; return s; }
Slot<ColorDialogService>& colorSlot() { static Slot<ColorDialogService> s{nullptr, std::make_shared<QtColorDialog>()}; return s; }
Slot<SoundService>& soundSlot() { static Slot<SoundService> s{nullptr, std::make_shared<ProcessSound>()}; return s; }

} // namespace

// The accessors look into the slot on each call, so a replacement takes effect at once for callers
// that do not hold on to the reference.
MessageBoxService& Services::messageBox() { return msgSlot().get(); }
InputBoxService& Services::inputBox() { return inputSlot().get(); }
FileDialogService& Services::fileDialog() { return fileSlot().get(); }
FolderDialogService& Services::folderDialog() { return folderSlot().get(); }
PrinterService& Services::printer() { return printerSlot().get(); }
ShellService& Services::shell() { return shellSlot().get(); }
MailService& Services::mail() { return mailSlot().get(); }
FontDialogService& Services::fontDialog() { return fontSlot().get(); }
ColorDialogService& Services::colorDialog() { return colorSlot().get(); }
SoundService& Services::sound() { return soundSlot().get(); }

// Returns the replaced pointer, which the caller passes back later to restore the earlier state;
// it is null when the real service was in use. Passing a null pointer brings the real one back.
// The pointer's type selects the overload, so a bare nullptr would be ambiguous.
std::shared_ptr<MessageBoxService> Services::install(std::shared_ptr<MessageBoxService> s) { return std::exchange(msgSlot().installed, std::move(s)); }
std::shared_ptr<InputBoxService> Services::install(std::shared_ptr<InputBoxService> s) { return std::exchange(inputSlot().installed, std::move(s)); }
std::shared_ptr<FileDialogService> Services::install(std::shared_ptr<FileDialogService> s) { return std::exchange(fileSlot().installed, std::move(s)); }
std::shared_ptr<FolderDialogService> Services::install(std::shared_ptr<FolderDialogService> s) { return std::exchange(folderSlot().installed, std::move(s)); }
std::shared_ptr<PrinterService> Services::install(std::shared_ptr<PrinterService> s) { return std::exchange(printerSlot().installed, std::move(s)); }
std::shared_ptr<ShellService> Services::install(std::shared_ptr<ShellService> s) { return std::exchange(shellSlot().installed, std::move(s)); }
std::shared_ptr<MailService> Services::install(std::shared_ptr<MailService> s) { return std::exchange(mailSlot().installed, std::move(s)); }
std::shared_ptr<FontDialogService> Services::install(std::shared_ptr<FontDialogService> s) { return std::exchange(fontSlot().installed, std::move(s)); }
std::shared_ptr<ColorDialogService> Services::install(std::shared_ptr<ColorDialogService> s) { return std::exchange(colorSlot().installed, std::move(s)); }
std::shared_ptr<SoundService> Services::install(std::shared_ptr<SoundService> s) { return std::exchange(soundSlot().installed, std::move(s)); }

// Qt falls back to the executable's name when the program has set no application name.
QString AppTitle() { return QCoreApplication::applicationName(); }

int MsgBox(const QString& prompt, int style, const std::optional<QString>& title) {
    // A missing title becomes the application's name, but an empty one that was passed is kept.
    const QString t = title ? *title : AppTitle();
    return Services::messageBox().show(prompt, style, t);
}

QString InputBox(const QString& prompt, const std::optional<QString>& title, const QString& def) {
    const QString t = title ? *title : AppTitle();
    // A cancel and an accepted empty text both come back as an empty string; callers that must
    // tell them apart need the service itself.
    return Services::inputBox().ask(prompt, t, def).value_or(QString());
}

QString ErrorText(long number, const QString& description, const QString& where) {
    // Number 13 with "Type mismatch" and "Form1" gives three lines: Erro 13, (Type mismatch) and
    // Form1. Without a place the last line is left out.
    QString s = QStringLiteral("Erro ") + QString::number(number) + QStringLiteral("\r\n(") + description + QLatin1Char(')');
    if (!where.isEmpty()) s += QStringLiteral("\r\n") + where;
    return s;
}

// Returns the pressed button, so a style with a retry button lets the caller act on the answer.
int ShowError(const VBA::Error& e, const QString& where, int style, const std::optional<QString>& title) {
    return MsgBox(ErrorText(e.Number(), e.Description(), where), style, title);
}

void ShowUnexpected(const char* what, const QString& where) {
    // The number is fixed at -1, as a plain text carries no error number of its own. The text is
    // read as UTF-8.
    MsgBox(ErrorText(-1, QString::fromUtf8(what), where), vbOKOnly | vbCritical);
}

} // namespace Ui
