#pragma once
// Every modal question the libraries ask goes through one of these services. The real ones use
// Qt dialogs; tests install the scripted doubles (ScriptedServices.h), which answer in order and
// record what was asked, so no test ever blocks on a modal window.
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace VBA { class Error; }

namespace Ui {

// Message box buttons, icons and results, with the platform's values.
enum MsgBoxStyle : int {
    vbOKOnly = 0, vbOKCancel = 1, vbAbortRetryIgnore = 2, vbYesNoCancel = 3, vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16, vbQuestion = 32, vbExclamation = 48, vbInformation = 64,
    vbDefaultButton1 = 0, vbDefaultButton2 = 256, vbDefaultButton3 = 512, vbDefaultButton4 = 768,
    vbApplicationModal = 0, vbSystemModal = 4096, vbMsgBoxSetForeground = 65536,
};
enum MsgBoxResult : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    // `title` is already resolved (empty only when the caller asked for an empty title).
    virtual int show(const QString& prompt, int style, const QString& title) = 0;
};

class InputBoxService {
public:
    virtual ~InputBoxService() = default;
    // Nothing when cancelled (InputBox then gives "").
    virtual std::optional<QString> ask(const QString& prompt, const QString& title, const QString& defaultText) = 0;
};

struct FileDialogRequest {
    QString title;
    QString filter;         // the platform's form: "Texto (*.txt)|*.txt|Todos|*.*"
    int filterIndex = 1;    // 1-based; 0 also the first, as the common dialog takes it
    QString initialDir;
    QString fileName;       // proposed name
    QString defaultExt;
    bool mustExist = false; // open: file must exist
    bool overwritePrompt = true;
};
class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    // Nothing when cancelled.
    virtual std::optional<QString> openFile(const FileDialogRequest& r) = 0;
    virtual std::optional<QString> saveFile(const FileDialogRequest& r) = 0;
};

class FolderDialogService {
public:
    virtual ~FolderDialogService() = default;
    virtual std::optional<QString> chooseFolder(const QString& title, const QString& startFolder) = 0;
};

// What the printer dialog starts from and what the user chose in it: a printer, or a PDF file
// ("Print to File"), with copies and page range.
struct PrintChoice {
    QString printerName;    // empty when printing to a file
    QString outputFile;     // the PDF's path when printing to a file; empty for a printer
    int copies = 1;
    bool collate = true;
    int fromPage = 0;       // 1-based; 0 = the first
    int toPage = 0;         // 1-based; 0 = the last
};
class PrinterService {
public:
    virtual ~PrinterService() = default;
    virtual QStringList printers() = 0;
    virtual QString defaultPrinter() = 0;
    // The printer dialog started at `current`: the user's whole choice, nothing when cancelled.
    virtual std::optional<PrintChoice> choosePrinter(const PrintChoice& current) = 0;
};

class ShellService {
public:
    virtual ~ShellService() = default;
    // Opens a file, folder or address with its program ("open" verb). False when it cannot.
    virtual bool open(const QString& target) = 0;
    // Starts a program with an argument list (never through a shell). False when it cannot.
    virtual bool run(const QString& program, const QStringList& arguments) = 0;
};

struct MailMessage {
    QStringList to, cc, bcc;
    QString subject;
    QString body;
    QStringList attachments;   // file paths
    bool showDialog = true;
};
class MailService {
public:
    virtual ~MailService() = default;
    // Hands the message to the machine's mail client. False when it cannot.
    virtual bool send(const MailMessage& m) = 0;
};

class FontDialogService {
public:
    virtual ~FontDialogService() = default;
    // The font dialog (screen and printer fonts) starting at `current`; nothing when cancelled.
    virtual std::optional<QFont> chooseFont(const QFont& current) = 0;
};

class ColorDialogService {
public:
    virtual ~ColorDialogService() = default;
    // The colour dialog starting at `current`; nothing when cancelled.
    virtual std::optional<QColor> chooseColor(const QColor& current) = 0;
};

class SoundService {
public:
    virtual ~SoundService() = default;
    // Plays a sound file and returns when it has ended (at most MaxWaitMs later; a longer
    // sound is stopped). An empty name, or a name that is no regular file, plays nothing.
    // The file is an argument of a fixed player (paplay, else aplay), never a shell line.
    static constexpr int MaxWaitMs = 10000;
    virtual void play(const QString& file) = 0;
};

// The installed services. Each starts as the real Qt implementation.
struct Services {
    static MessageBoxService& messageBox();
    static InputBoxService& inputBox();
    static FileDialogService& fileDialog();
    static FolderDialogService& folderDialog();
    static PrinterService& printer();
    static ShellService& shell();
    static MailService& mail();
    static FontDialogService& fontDialog();
    static ColorDialogService& colorDialog();
    static SoundService& sound();

    // Installing nullptr restores the real service. Each returns what was installed before.
    static std::shared_ptr<MessageBoxService> install(std::shared_ptr<MessageBoxService> s);
    static std::shared_ptr<InputBoxService> install(std::shared_ptr<InputBoxService> s);
    static std::shared_ptr<FileDialogService> install(std::shared_ptr<FileDialogService> s);
    static std::shared_ptr<FolderDialogService> install(std::shared_ptr<FolderDialogService> s);
    static std::shared_ptr<PrinterService> install(std::shared_ptr<PrinterService> s);
    static std::shared_ptr<ShellService> install(std::shared_ptr<ShellService> s);
    static std::shared_ptr<MailService> install(std::shared_ptr<MailService> s);
    static std::shared_ptr<FontDialogService> install(std::shared_ptr<FontDialogService> s);
    static std::shared_ptr<ColorDialogService> install(std::shared_ptr<ColorDialogService> s);
    static std::shared_ptr<SoundService> install(std::shared_ptr<SoundService> s);
};

// The application title boxes take when none is given (QCoreApplication::applicationName()).
QString AppTitle();

// MsgBox as the runtime has it: an omitted title (nullopt) takes the application title; an
// empty one gives a box with an empty title.
int MsgBox(const QString& prompt, int style = vbOKOnly, const std::optional<QString>& title = std::nullopt);
QString InputBox(const QString& prompt, const std::optional<QString>& title = std::nullopt, const QString& def = {});

// The one "Erro " box: "Erro " + number + CR LF + "(" + description + ")" and, when `where`
// is given, CR LF + where (for example "Na função CalculaFormula do cl_Formula").
// Style defaults to OK with the critical icon; the title to the application title.
int ShowError(const VBA::Error& e, const QString& where = {}, int style = vbOKOnly | vbCritical,
              const std::optional<QString>& title = std::nullopt);
// Text of that box, for callers that compose their own.
QString ErrorText(long number, const QString& description, const QString& where = {});

// Runs `f` and shows any VBA::Error or std::exception it throws in the "Erro " box: for slots,
// event handlers, timers and event filters, which must never let an exception out.
template <class F> bool Guard(F&& f, const QString& where = {});

} // namespace Ui

#include "VbError.h"
#include <exception>
namespace Ui {
void ShowUnexpected(const char* what, const QString& where);
template <class F> bool Guard(F&& f, const QString& where) {
    try { f(); return true; }
    catch (const VBA::Error& e) { ShowError(e, where); }
    catch (const std::exception& e) { ShowUnexpected(e.what(), where); }
    return false;
}
} // namespace Ui
