/*
 * Answers the program's UI questions from prepared queues and logs them. The dialog methods record
 * the question first and then take the front answer through next, with a fallback for an empty
 * queue. ScriptedServices swaps its doubles into Services and keeps what they replaced, so nested
 * sets must be destroyed in reverse order of construction.
 */
#include "ScriptedServices.h"

namespace Ui {

namespace {
// The parameter is both fallback and result: a queued answer is moved over it and removed from the
// queue.
template <class T> T next(std::deque<T>& q, T answer) {
    if (!q.empty()) {
        answer = std::move(q.front());
        q.pop_front();
    }
    return answer;
}
// Answered when the script runs out: the first button, but never Retry, so an unscripted
// retry loop ends.
int unscriptedAnswer(int style) {
    // The low three bits select the button set. Style 36 is vbYesNo (4) plus the question icon
    // (32), and 36 & 7 gives 4.
    switch (style & 0x7) {
    case vbOKCancel: return vbOK;
    case vbAbortRetryIgnore: return vbAbort;
    case vbYesNoCancel: case vbYesNo: return vbYes;
    case vbRetryCancel: return vbCancel;
    default: return vbOK;
    }
}
} // namespace

int ScriptedMessageBox::show(const QString& prompt, int style, const QString& title) {
    const AskedMessage m{prompt, style, title};
    asked << m;
    // Runs before the queue is read, so the callback can still add the answer to this very box. It
    // gets the local copy, which stays valid if the callback opens more boxes and the log grows.
    if (onShow) onShow(m);
    return next(answers, unscriptedAnswer(style));
}

std::optional<QString> ScriptedInputBox::ask(const QString& prompt, const QString& title, const QString& def) {
    asked << AskedInput{prompt, title, def};
    // A queued nullopt scripts a cancel and looks the same to the caller as an empty queue.
    return next<std::optional<QString>>(answers, std::nullopt);
}

std::optional<QString> ScriptedFileDialog::openFile(const FileDialogRequest& r) {
    asked << r;
    return next<std::optional<QString>>(answers, std::nullopt);
}
std::optional<QString> ScriptedFileDialog::saveFile(const FileDialogRequest& r) {
    asked << r;
    return next<std::optional<QString>>(answers, std::nullopt);
}

std::optional<QString> ScriptedFolderDialog::chooseFolder(const QString& title, const QString& start) {
    asked << title;
    return next<std::optional<QString>>(answers, std::nullopt);
}

std::optional<PrintChoice> ScriptedPrinter::choosePrinter(const PrintChoice& current) {
    asked << current;
    return next<std::optional<PrintChoice>>(answers, std::nullopt);
}

std::optional<QFont> ScriptedFontDialog::chooseFont(const QFont& current) {
    asked << current;
    return next<std::optional<QFont>>(answers, std::nullopt);
}

std::optional<QColor> ScriptedColorDialog::chooseColor(const QColor& current) {
    asked << current;
    return next<std::optional<QColor>>(answers, std::nullopt);
}

// Members are initialised in declaration order, and the doubles are declared before the m_prev
// pointers, so they exist when they are installed here.
ScriptedServices::ScriptedServices()
    : m_prevMsg(Services::install(msg)), m_prevInput(Services::install(input)),
      m_prevFiles(Services::install(files)), m_prevFolders(Services::install(folders)),
      m_prevPrinter(Services::install(printer)), m_prevShell(Services::install(shell)),
      m_prevMail(Services::install(mail)), m_prevFonts(Services::install(fonts)),
      m_prevColors(Services::install(colors)), m_prevSound(Services::install(sound)) {}

// A previous pointer that was null brings the real service back.
ScriptedServices::~ScriptedServices() {
    Services::install(m_prevMsg);
    Services::install(m_prevInput);
    Services::install(m_prevFiles);
    Services::install(m_prevFolders);
    Services::install(m_prevPrinter);
    Services::install(m_prevShell);
    Services::install(m_prevMail);
    Services::install(m_prevFonts);
    Services::install(m_prevColors);
    Services::install(m_prevSound);
}

} // namespace Ui
