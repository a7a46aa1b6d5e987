#pragma once
// Test doubles of the UI services: each answers from a queue in order and records every
// question. An unanswered question gets a default answer (the first button of a message box,
// but Cancel for Retry/Cancel; cancel for dialogs) and is still recorded, so a test never
// blocks or loops.
#include "Services.h"
#include <QList>
#include <deque>
#include <functional>

namespace Ui {

struct AskedMessage { QString prompt; int style = 0; QString title; };

class ScriptedMessageBox : public MessageBoxService {
public:
    int show(const QString& prompt, int style, const QString& title) override;
    void answer(int result) { answers.push_back(result); }
    std::deque<int> answers;
    QList<AskedMessage> asked;
    // Called on every box, after recording (a test can close a window from here).
    std::function<void(const AskedMessage&)> onShow;
};

struct AskedInput { QString prompt, title, defaultText; };
class ScriptedInputBox : public InputBoxService {
public:
    std::optional<QString> ask(const QString& prompt, const QString& title, const QString& def) override;
    std::deque<std::optional<QString>> answers;
    QList<AskedInput> asked;
};

class ScriptedFileDialog : public FileDialogService {
public:
    std::optional<QString> openFile(const FileDialogRequest& r) override;
    std::optional<QString> saveFile(const FileDialogRequest& r) override;
    std::deque<std::optional<QString>> answers;
    QList<FileDialogRequest> asked;
};

class ScriptedFolderDialog : public FolderDialogService {
public:
    std::optional<QString> chooseFolder(const QString& title, const QString& start) override;
    std::deque<std::optional<QString>> answers;
    QStringList asked;
};

class ScriptedPrinter : public PrinterService {
public:
    QStringList printers() override { return list; }
    QString defaultPrinter() override { return defaultName; }
    std::optional<PrintChoice> choosePrinter(const PrintChoice& current) override;
    // Queues the answer of a user who picks `printer` and changes nothing else.
    void answerPrinter(const QString& printer) {
        PrintChoice c;
        c.printerName = printer;
        answers.push_back(c);
    }
    QStringList list;
    QString defaultName;
    std::deque<std::optional<PrintChoice>> answers;
    QList<PrintChoice> asked;
};

class ScriptedShell : public ShellService {
public:
    bool open(const QString& target) override { opened << target; return result; }
    bool run(const QString& program, const QStringList& args) override {
        ran << (QStringList{program} + args); return result;
    }
    QStringList opened;
    QList<QStringList> ran;
    bool result = true;
};

class ScriptedMail : public MailService {
public:
    bool send(const MailMessage& m) override { sent << m; return result; }
    QList<MailMessage> sent;
    bool result = true;
};

class ScriptedFontDialog : public FontDialogService {
public:
    std::optional<QFont> chooseFont(const QFont& current) override;
    std::deque<std::optional<QFont>> answers;
    QList<QFont> asked;
};

class ScriptedColorDialog : public ColorDialogService {
public:
    std::optional<QColor> chooseColor(const QColor& current) override;
    std::deque<std::optional<QColor>> answers;
    QList<QColor> asked;
};

// Records the names asked for; plays nothing.
class ScriptedSound : public SoundService {
public:
    void play(const QString& file) override { played << file; }
    QStringList played;
};

// All doubles at once, installed on construction; destruction puts back what was installed
// before (so a test's own set nests inside the test program's).
class ScriptedServices {
public:
    ScriptedServices();
    ~ScriptedServices();
    ScriptedServices(const ScriptedServices&) = delete;
    ScriptedServices& operator=(const ScriptedServices&) = delete;
    std::shared_ptr<ScriptedMessageBox> msg = std::make_shared<ScriptedMessageBox>();
    std::shared_ptr<ScriptedInputBox> input = std::make_shared<ScriptedInputBox>();
    std::shared_ptr<ScriptedFileDialog> files = std::make_shared<ScriptedFileDialog>();
    std::shared_ptr<ScriptedFolderDialog> folders = std::make_shared<ScriptedFolderDialog>();
    std::shared_ptr<ScriptedPrinter> printer = std::make_shared<ScriptedPrinter>();
    std::shared_ptr<ScriptedShell> shell = std::make_shared<ScriptedShell>();
    std::shared_ptr<ScriptedMail> mail = std::make_shared<ScriptedMail>();
    std::shared_ptr<ScriptedFontDialog> fonts = std::make_shared<ScriptedFontDialog>();
    std::shared_ptr<ScriptedColorDialog> colors = std::make_shared<ScriptedColorDialog>();
    std::shared_ptr<ScriptedSound> sound = std::make_shared<ScriptedSound>();

private:
    std::shared_ptr<MessageBoxService> m_prevMsg;
    std::shared_ptr<InputBoxService> m_prevInput;
    std::shared_ptr<FileDialogService> m_prevFiles;
    std::shared_ptr<FolderDialogService> m_prevFolders;
    std::shared_ptr<PrinterService> m_prevPrinter;
    std::shared_ptr<ShellService> m_prevShell;
    std::shared_ptr<MailService> m_prevMail;
    std::shared_ptr<FontDialogService> m_prevFonts;
    std::shared_ptr<ColorDialogService> m_prevColors;
    std::shared_ptr<SoundService> m_prevSound;
};

} // namespace Ui
