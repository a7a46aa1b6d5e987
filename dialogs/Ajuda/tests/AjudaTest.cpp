// The help window offscreen: loading, placing, the toolbar's keys, the font and colour dialogs,
// the password prompt before saving, and saving that never loses the old file.
#include "AtomicFile.h"
#include "Placement.h"
#include "RtfCodec.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "WindowScript.h"
#include "cl_Ajuda.h"
#include "frmAjuda.h"
#include "frmLogin.h"
#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <functional>
#include <gtest/gtest.h>

using namespace Ajuda;
using TestSupport::click;
using TestSupport::visibleWindows;
using TestSupport::whenShown;

namespace {

// Reads as "Ajuda do programa" and "Segunda linha". The group makes just "do" bold, at positions 6
// to 8, which the formatting test relies on.
const QByteArray kHelp = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Ajuda {\\b do} programa\\par Segunda linha}";

// Gives each test its own folder with a fresh help file, and scripted services in place of the
// message box and the font and colour dialogs, so nothing waits for a user.
class Help : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir.filePath("ajuda.rtf");
        write(kHelp);
    }
    void TearDown() override {
        for (QWidget* w : visibleWindows("frmAjuda")) w->close();
        // Closed windows are deleted through the event loop; the short wait lets that happen
        // before the fixture's services and folder go.
        QTest::qWait(1);
    }
    void write(const QByteArray& bytes) {
        QFile f(file);
        // A failed assertion here leaves just this helper, not the test that called it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A file that cannot be opened gives an empty array, which differs from kHelp.
    QByteArray bytes() const {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    frmAjuda* open(bool needsPassword = false, const QString& password = {}) {
        cl_Ajuda help;
        help.Precisa_Password = needsPassword;
        help.password = password;
        // Mostra_Ajuda returns nothing, so the new window is found as the one not visible before.
        // `help` is destroyed on return while the window lives on, as it does for a caller with a
        // short-lived object.
        const auto before = visibleWindows("frmAjuda");
        help.Mostra_Ajuda(file);
        const auto shown = visibleWindows("frmAjuda");
        EXPECT_EQ(shown.size(), before.size() + 1);
        for (QWidget* w : shown)
            if (!before.contains(w)) return static_cast<frmAjuda*>(w);
        return nullptr;
    }
    // Selects characters [from, to) of the text.
    static void select(frmAjuda* w, int from, int to) {
        QTextCursor c = w->Texto->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        // textCursor() returned a copy, so the selection takes effect when it is handed back.
        w->Texto->setTextCursor(c);
    }
    static bool allBold(frmAjuda* w, int from, int to) {
        for (int i = from; i < to; ++i) {
            QTextCursor c(w->Texto->document());
            // A cursor reports the format of the character before it, hence i + 1: the "d" at
            // index 6 is read from position 7.
            c.setPosition(i + 1);
            if (c.charFormat().fontWeight() < QFont::Bold) return false;
        }
        return true;
    }
    QTemporaryDir dir;
    QString file;
    Ui::ScriptedServices services;
};

} // namespace

TEST_F(Help, LoadsDocksAndKeepsItsMinimumSize) {
    cl_Ajuda help;
    help.Mostra_Ajuda(file);
    help.Mostra_Ajuda(file);
    const auto shown = visibleWindows("frmAjuda");
    ASSERT_EQ(shown.size(), 2);   // two independent windows, both at the top right
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (QWidget* w : shown) {
        auto* h = static_cast<frmAjuda*>(w);
        EXPECT_EQ(h->windowTitle(), "vex_Ajuda");
        EXPECT_EQ(h->Texto->toPlainText(), "Ajuda do programa\nSegunda linha");
        EXPECT_EQ(h->panelText(), file);
        EXPECT_EQ(h->StatusPanel1->text(), file);   // a short name shows whole
        // The frame (title bar included, as the style estimates it where the platform draws
        // none) at the available area's top right corner.
        const QRect frame = h->geometry().marginsAdded(Ui::FrameMargins(*h));
        // QRect::right() is the last pixel inside on both sides, so equality means that the frame
        // touches the edge without crossing it.
        EXPECT_EQ(frame.right(), screen.right());
        EXPECT_EQ(frame.top(), screen.top());
        // The text area starts below the screen's top because the title bar lies above it.
        EXPECT_GT(h->geometry().top(), screen.top());
        // bottom() is the last row inside, so the next widget starts one further: the three parts
        // meet without gap or overlap.
        EXPECT_EQ(h->Texto->geometry().top(), h->Toolbar->geometry().bottom() + 1);
        EXPECT_EQ(h->Texto->geometry().bottom() + 1, h->StatusBar->geometry().top());
    }
    auto* h = static_cast<frmAjuda*>(shown[0]);
    h->resize(100, 100);
    EXPECT_EQ(h->size(), QSize(333, 333));   // 5000 twips
    // The width is large enough and must survive; the height alone is raised.
    h->resize(600, 200);
    EXPECT_EQ(h->size(), QSize(600, 333));
    QStringList keys;
    for (QAction* a : h->Toolbar->actions()) keys << a->objectName();
    EXPECT_EQ(keys, QStringList({"Gravar", "Bold", "Italico", "UnderLine", "Left", "Centro", "Right", "Fonte", "Cores"}));
}

TEST_F(Help, MissingFileOpensEmptyAndSavesNowhere) {
    file = dir.filePath("nenhum.rtf");
    frmAjuda* h = open();
    ASSERT_TRUE(h);
    EXPECT_EQ(h->Texto->toPlainText(), "");
    EXPECT_EQ(h->panelText(), "");
    h->Texto->setPlainText("texto novo");
    // No file was loaded, so the key returns before any prompt or write, and the new text creates
    // no file and brings up no box.
    h->Toolbar_ButtonClick("Gravar");
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(services.msg->asked.isEmpty());
    // A folder is no file either.
    file = dir.path();
    EXPECT_EQ(open()->Texto->toPlainText(), "");
}

TEST_F(Help, NonRichTextRaisesAndLeavesNoWindow) {
    // Lacks the "{\rtf" start, so readRtf raises while Mostra_Ajuda still owns the window; it is
    // destroyed before being shown.
    write("Isto não é rich text.");
    cl_Ajuda help;
    EXPECT_VB_ERROR(help.Mostra_Ajuda(file), 321);
    QTest::qWait(1);
    EXPECT_TRUE(visibleWindows("frmAjuda").isEmpty());
}

TEST_F(Help, ToolbarFormatsTheSelection) {
    frmAjuda* h = open();
    // "Ajuda do programa": "do" (6..8) is bold; "Ajuda do" is partly bold and becomes all bold.
    select(h, 0, 8);
    h->Toolbar_ButtonClick("Bold");
    EXPECT_TRUE(allBold(h, 0, 8));
    // The selection is uniformly bold by now, so this press clears it, "do" included, though that
    // word was bold in the file.
    h->Toolbar_ButtonClick("Bold");
    EXPECT_FALSE(allBold(h, 0, 1));
    EXPECT_FALSE(allBold(h, 6, 8));
    h->Toolbar_ButtonClick("Italico");
    h->Toolbar_ButtonClick("UnderLine");
    QTextCursor c(h->Texto->document());
    // Position 3 reads the character at index 2, inside the selection 0..8, which the earlier
    // presses left in place.
    c.setPosition(3);
    EXPECT_TRUE(c.charFormat().fontItalic());
    EXPECT_TRUE(c.charFormat().fontUnderline());
    // Left comes last because the paragraph starts out left-aligned; after Right, the key has
    // something to change.
    struct Case { const char* key; int value; } cases[] = {{"Centro", 2}, {"Right", 1}, {"Left", 0}};
    for (const Case& k : cases) {
        h->Toolbar_ButtonClick(k.key);
        EXPECT_EQ(h->SelAlignment(), k.value) << k.key;
    }
    h->Toolbar_ButtonClick("bold");   // keys match with case: nothing
    h->Toolbar_ButtonClick("Outra");
    EXPECT_TRUE(services.msg->asked.isEmpty());
}

TEST_F(Help, CancelledFontOrColourChangesNothing) {
    frmAjuda* h = open();
    select(h, 0, 5);
    // The written form covers text, fonts, colours and attributes at once, so equal bytes show
    // that the cancelled dialogs left no trace.
    const QByteArray before = writeRtf(*h->Texto->document());
    h->Toolbar_ButtonClick("Fonte");
    h->Toolbar_ButtonClick("Cores");
    // With no answer queued the scripted dialogs count as cancelled; the counts prove that they
    // were really asked.
    EXPECT_EQ(services.fonts->asked.size(), 1);
    EXPECT_EQ(services.colors->asked.size(), 1);
    EXPECT_EQ(writeRtf(*h->Texto->document()), before);

    services.fonts->answers.push_back(QFont("DejaVu Sans Mono", 15));
    services.colors->answers.push_back(QColor(0, 0, 200));
    h->Toolbar_ButtonClick("Fonte");
    h->Toolbar_ButtonClick("Cores");
    QTextCursor c(h->Texto->document());
    c.setPosition(2);
    EXPECT_EQ(c.charFormat().fontFamilies().toStringList().value(0), "DejaVu Sans Mono");
    EXPECT_EQ(c.charFormat().fontPointSize(), 15);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(0, 0, 200));
    // Reads the character at index 6, outside the selection 0..5, which must keep its old colour.
    c.setPosition(7);
    EXPECT_NE(c.charFormat().foreground().color(), QColor(0, 0, 200));
}

TEST_F(Help, SavesWithoutPasswordAtOnce) {
    frmAjuda* h = open();
    select(h, 0, 5);
    h->Toolbar_ButtonClick("Italico");
    h->Toolbar_ButtonClick("Gravar");
    QTextDocument saved;
    // Read back through the codec instead of compared as bytes, since the writer need not lay the
    // file out as kHelp does.
    readRtf(bytes(), saved);
    EXPECT_EQ(saved.toPlainText(), "Ajuda do programa\nSegunda linha");
    QTextCursor c(&saved);
    c.setPosition(2);
    EXPECT_TRUE(c.charFormat().fontItalic());
}

TEST_F(Help, PasswordGuardsTheSave) {
    // `typed` holds the successive entries, `cancelAtEnd` whether Cancel follows them, `saved`
    // whether the file must change and `boxes` how many error boxes are expected.
    struct Case { const char* name; QString password; QStringList typed; bool cancelAtEnd; bool saved; int boxes; } cases[] = {
        {"right, other case", "SeGrEdO", {"segredo"}, false, true, 0},
        {"wrong, then right", "segredo", {"errada", "SEGREDO"}, false, true, 1},
        {"wrong, then cancel", "segredo", {"errada"}, true, false, 1},
        {"empty password, empty text", "", {""}, false, true, 0},
        {"cancel at once", "segredo", {}, true, false, 0},
    };
    for (const Case& k : cases) {
        write(kHelp);
        frmAjuda* h = open(true, k.password);
        // Makes the text differ from the file, so that a save shows in the bytes.
        h->Texto->setPlainText("Alterado");
        services.msg->asked.clear();
        QStringList selectedAfterBox;
        int attempt = 0;
        // A std::function, because the step calls itself for the next entry. In "wrong, then
        // right" it types "errada", finds the dialog still visible, notes the selected text and
        // runs again with "SEGREDO", which closes it.
        std::function<void(QWidget*)> step = [&](QWidget* w) {
            auto* login = static_cast<frmLogin*>(w);
            EXPECT_EQ(login->windowTitle(), "Introdução de Password");
            EXPECT_EQ(login->txtPassword->echoMode(), QLineEdit::Password);
            if (attempt < k.typed.size()) {
                login->txtPassword->setText(k.typed[attempt++]);
                click(login->cmdOK);
                // Still visible means that the entry was refused and its error box already
                // answered.
                if (login->isVisible()) {
                    selectedAfterBox << login->txtPassword->selectedText();
                    step(w);
                }
                return;
            }
            if (k.cancelAtEnd) click(login->cmdCancel);
        };
        // Must be set up before the key is pressed: the prompt runs its own event loop, and the
        // key's call does not return until it closes.
        whenShown("frmLogin", step);
        h->Toolbar_ButtonClick("Gravar");
        EXPECT_EQ(bytes() != kHelp, k.saved) << k.name;
        ASSERT_EQ(services.msg->asked.size(), k.boxes) << k.name;
        for (const auto& box : services.msg->asked) {
            EXPECT_EQ(box.prompt, "Password Inválida!");
            EXPECT_EQ(box.title, "Password");
            // 0 is the value of vbOKOnly, a box with just the OK button.
            EXPECT_EQ(box.style, 0);
        }
        for (const QString& s : selectedAfterBox) EXPECT_EQ(s, "errada") << k.name;   // reselected for a new try
        h->close();
    }
}

TEST_F(Help, FailedSaveKeepsTheOldFileAndSaysSo) {
    frmAjuda* h = open();
    // 13 characters repeated 200 times give 2600, far past the 100 at which writing is made to
    // fail.
    h->Texto->setPlainText(QString("Texto longo. ").repeated(200));
    VBA::testing::failWritesAfter(100);
    h->Toolbar_ButtonClick("Gravar");
    // Put back before the checks, so that a failing ASSERT cannot leave later tests with broken
    // writes.
    VBA::testing::failWritesAfter(-1);
    EXPECT_EQ(bytes(), kHelp);
    ASSERT_EQ(services.msg->asked.size(), 1);
    // The error raised by the save is caught around the toolbar command and shown with its number;
    // the window stays open with the unsaved text.
    EXPECT_TRUE(services.msg->asked[0].prompt.startsWith("Erro 75")) << services.msg->asked[0].prompt.toStdString();
    EXPECT_TRUE(h->isVisible());
}

TEST_F(Help, UndoAfterLoadingKeepsTheFile) {
    // A file as this window writes it, so that an unchanged save gives the same bytes back.
    QTextDocument source;
    QTextCursor sc(&source);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    sc.insertText("Ajuda ");
    sc.insertText("do programa", bold);
    sc.insertBlock();
    sc.insertText("Segunda linha");
    const QByteArray original = writeRtf(source);
    write(original);
    struct Case { const char* name; std::function<void(frmAjuda*)> act; } cases[] = {
        {"Ctrl+Z", [](frmAjuda* h) { QTest::keyClick(h->Texto, Qt::Key_Z, Qt::ControlModifier); }},
        {"undo twice", [](frmAjuda* h) { h->Texto->undo(); h->Texto->undo(); }},
        {"nothing", [](frmAjuda*) {}},
    };
    for (const Case& c : cases) {
        write(original);
        frmAjuda* h = open();
        ASSERT_TRUE(h) << c.name;
        // Checked before the act: loading must leave no undo step, or undoing would empty the
        // window and the next save would write that.
        EXPECT_FALSE(h->Texto->document()->isUndoAvailable()) << c.name;
        EXPECT_FALSE(h->Texto->document()->isModified()) << c.name;
        h->Texto->setFocus();
        c.act(h);
        EXPECT_EQ(h->Texto->toPlainText().toStdString(), "Ajuda do programa\nSegunda linha") << c.name;
        h->Toolbar_ButtonClick("Gravar");
        // Holds because reading and writing a file in the writer's own form gives the same bytes
        // back.
        EXPECT_EQ(bytes(), original) << c.name;
        h->close();
    }
    // An edit after loading is undone back to the file's text, not past it.
    frmAjuda* h = open();
    QTextCursor end(h->Texto->document());
    end.movePosition(QTextCursor::End);
    end.insertText(" mais");
    EXPECT_TRUE(h->Texto->document()->isModified());
    h->Texto->undo();
    // The first undo takes back " mais"; this one finds nothing left and must not remove the
    // loaded text.
    h->Texto->undo();
    EXPECT_EQ(h->Texto->toPlainText().toStdString(), "Ajuda do programa\nSegunda linha");
}
