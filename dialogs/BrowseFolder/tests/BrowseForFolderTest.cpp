// The folder dialog driven offscreen: title, cancel, full paths, the events and their
// by-reference answers, the typed-name check, the status and selection calls, the root that
// bounds the tree, errors outside the dialog, and the special-folder table.
#include "BrowseDialog.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "WindowScript.h"
#include "cBrowseForFolder.h"
#include <QDir>
#include <QMetaEnum>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace vex_BrowseFolder;
using TestSupport::click;
using TestSupport::whenShown;

namespace {

// Each test gets its own temporary folder with a, a/b, c and a very deep path under longos. Since
// BrowseForFolder blocks until the dialog ends, the tests act on it from a step that run()
// schedules, and mostly check what the step noted after the dialog has gone.
class Browse : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"a", "a/b", "c", "longos"}) ASSERT_TRUE(QDir(dir.path()).mkpath(d));
        // A path far beyond the old 260-character limit.
        deep = dir.filePath("longos");
        // Each level adds 31 characters, a slash and 30 letters cycling from p to t, so 12 levels
        // add 372, while every single name stays short enough for the file system.
        for (int i = 0; i < 12; ++i) deep += "/" + QString(30, QChar('p' + i % 5));
        ASSERT_TRUE(QDir().mkpath(deep));
    }
    // Runs the dialog with `step` once it is up; the step must end it.
    QString run(cBrowseForFolder& b, std::function<void(BrowseDialog*)> step) {
        // The step must be scheduled first, as the call below returns only when the dialog has
        // ended. A step that leaves it open would keep the test waiting.
        whenShown("BrowseForFolder", [step](QWidget* w) { step(static_cast<BrowseDialog*>(w)); });
        return b.BrowseForFolder();
    }
    QTemporaryDir dir;
    QString deep;
    Ui::ScriptedServices services;
};

} // namespace

// Cancel gives an empty path and an empty display name. OK with nothing else touched gives
// InitialDir back, and the display name is then the last part alone: "b" for a/b.
TEST_F(Browse, TitleCancelAndDisplayName) {
    cBrowseForFolder b;
    QString title;
    EXPECT_EQ(run(b, [&](BrowseDialog* d) {
        title = d->lblTitle->text();
        click(d->cmdCancel);
    }), "");
    EXPECT_EQ(title, "Choose Folder");
    EXPECT_EQ(b.DisplayName().toString(), "");

    b.InitialDir = dir.filePath("a/b");
    EXPECT_EQ(run(b, [](BrowseDialog* d) { click(d->cmdOK); }), dir.filePath("a/b"));
    EXPECT_EQ(b.DisplayName().toString(), "b");
    b.InitialDir = deep;
    EXPECT_EQ(run(b, [](BrowseDialog* d) { click(d->cmdOK); }), deep);
    EXPECT_GT(deep.size(), 300);
}

TEST_F(Browse, RelativeAndBackslashPathsReadBackFull) {
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    cBrowseForFolder b;
    b.InitialDir = "a\\b";
    b.RootDir = "./a";
    QString selected;
    run(b, [&](BrowseDialog* d) {
        selected = d->selectedPath();
        click(d->cmdCancel);
    });
    QDir::setCurrent(old);
    // BrowseForFolder writes the full forms back into the properties: "a\b" becomes a/b under the
    // temporary folder, and the dot in "./a" is dropped.
    EXPECT_EQ(b.InitialDir, dir.filePath("a/b"));
    EXPECT_EQ(b.RootDir, dir.filePath("a"));
    EXPECT_EQ(selected, dir.filePath("a/b"));

    b.InitialDir = QString("a") + QChar(0) + "b";
    try {
        // Called without run(): FullPath raises on the NUL before a dialog is built, so a
        // scheduled step would find no dialog. The number is the base plus EINVAL (22),
        // -2147192482.
        b.BrowseForFolder();
        ADD_FAILURE() << "no error";
    } catch (const VBA::Error& e) {
        EXPECT_EQ(e.Number(), -2147192504L + 22);
        EXPECT_EQ(e.Description(), "Invalid argument");
        EXPECT_EQ(e.Source(), "vex_BrowseFolder.cBrowseForFolder");
    }
}

TEST_F(Browse, EventsAndTheirAnswers) {
    cBrowseForFolder b;
    b.StatusText = true;
    b.InitialDir = dir.filePath("a");
    QStringList log;
    QObject::connect(&b, &cBrowseForFolder::Initialized, [&] { log << "Initialized"; });
    QObject::connect(&b, &cBrowseForFolder::SelectionChanged, [&](const QString& p, bool& allow) {
        log << "SelectionChanged " + QFileInfo(p).fileName();
        // The answer travels back by reference: callback sees false and sends BFFM_ENABLEOK with
        // 0, which is what okOnC reads right after SetFolder.
        if (p.endsWith("/c")) allow = false;   // greys OK for this folder
    });
    bool okOnA = false, okOnC = true;
    QString statusOnA;
    run(b, [&](BrowseDialog* d) {
        okOnA = d->cmdOK->isEnabled();
        statusOnA = d->statusText();
        b.SetFolder(dir.filePath("c"));
        okOnC = d->cmdOK->isEnabled();
        b.SetStatus("Escolha a pasta de destino");
        EXPECT_EQ(d->statusText(), "Escolha a pasta de destino");
        // Selecting a folder that is not refused turns OK on again, and callback puts the new path
        // over the text set by SetStatus.
        b.SetFolder(dir.filePath("a/b"));
        EXPECT_TRUE(d->cmdOK->isEnabled());
        EXPECT_EQ(d->statusText(), dir.filePath("a/b"));
        click(d->cmdOK);
    });
    EXPECT_TRUE(okOnA);
    EXPECT_FALSE(okOnC);
    EXPECT_EQ(statusOnA, dir.filePath("a"));
    // callback sends the starting selection before it emits Initialized, so a handler connected to
    // Initialized already finds the folder selected.
    EXPECT_EQ(log.value(0), "SelectionChanged a");   // the starting folder is selected first
    EXPECT_EQ(log.value(1), "Initialized");
    EXPECT_EQ(log.mid(2), QStringList({"SelectionChanged c", "SelectionChanged b"}));
}

// A typed name that is no folder is reported once, and the handler's answer decides the rest: with
// keep true callback returns 1 and the dialog stays for a second try, with false it returns 0 and
// the dialog ends with an empty result.
TEST_F(Browse, TypedNameThatIsNoFolder) {
    for (bool keepOpen : {true, false}) {
        cBrowseForFolder b;
        b.EditBox = true;
        b.ValidateEditBox = true;
        b.StatusText = true;
        b.InitialDir = dir.filePath("a");
        QStringList failed;
        QObject::connect(&b, &cBrowseForFolder::ValidationFailed, [&](const QString& p, bool& keep) {
            failed << p;
            keep = keepOpen;
        });
        bool stillOpen = false;
        QString status;
        bool okEnabled = true;
        const QString result = run(b, [&](BrowseDialog* d) {
            d->txtEdit->setText("naoexiste");
            click(d->cmdOK);
            stillOpen = d->isVisible();
            status = d->statusText();
            okEnabled = d->cmdOK->isEnabled();
            // Only in the keepOpen pass is there still a dialog to work with; "b" is then taken
            // relative to the selected a, giving a/b.
            if (stillOpen) {
                d->txtEdit->setText("b");   // a folder inside the selected one
                // callback has disabled OK after the failed check, and a click on a disabled
                // button does nothing.
                d->cmdOK->setEnabled(true);
                click(d->cmdOK);
            }
        });
        EXPECT_EQ(failed, QStringList{"Path invalid: naoexiste"}) << keepOpen;
        EXPECT_EQ(status, "Path invalid: naoexiste") << keepOpen;
        EXPECT_FALSE(okEnabled);
        EXPECT_EQ(stillOpen, keepOpen);
        EXPECT_EQ(result, keepOpen ? dir.filePath("a/b") : QString()) << keepOpen;
    }
}

// Eight names run with and without the check. From a/b, "../.." is the temporary folder and
// "../../c" is c beside a, so both leave the root. With the check the name is reported and the
// dialog kept open for a valid one; without it the current selection is chosen instead. Both ways
// end in a/b.
TEST_F(Browse, TypedNamesStayUnderTheRoot) {
    // Root a, selection a/b: every name below leads out of a, to folders that exist.
    const QStringList outside{"../../..", "../..", "../../c", "/etc", "/", dir.filePath("c"), "b/../../c", dir.path()};
    for (bool validate : {true, false}) {
        for (const QString& typed : outside) {
            const QString where = QString("%1 (validate %2)").arg(typed).arg(validate);
            cBrowseForFolder b;
            b.EditBox = true;
            b.ValidateEditBox = validate;
            b.StatusText = true;
            b.RootDir = dir.filePath("a");
            b.InitialDir = dir.filePath("a/b");
            QStringList failed;
            QObject::connect(&b, &cBrowseForFolder::ValidationFailed, [&](const QString& p, bool& keep) {
                failed << p;
                keep = true;
            });
            QString status;
            const QString result = run(b, [&](BrowseDialog* d) {
                d->txtEdit->setText(typed);
                click(d->cmdOK);
                status = d->statusText();
                if (d->isVisible()) {
                    d->txtEdit->setText("../b");   // back inside: taken
                    d->cmdOK->setEnabled(true);
                    click(d->cmdOK);
                }
            });
            if (validate) {
                EXPECT_EQ(failed, QStringList{"Path invalid: " + typed}) << where.toStdString();
                EXPECT_EQ(status, "Path invalid: " + typed) << where.toStdString();
            }
            // Without the check, an unknown name is passed over and the selection chosen.
            EXPECT_EQ(result, dir.filePath("a/b")) << where.toStdString();
        }
    }
}

// The root holds the folders the system reaches from it: a link in the tree that leads out of it
// names no folder of the tree, a link or ".." that leads back in does, and a root given through a
// link holds the folders of its target under the root's name.
TEST_F(Browse, RootHoldsTheFoldersLinksAndDotsLeadTo) {
    ASSERT_TRUE(QFile::link(dir.filePath("c"), dir.filePath("a/fora")));   // out of a
    ASSERT_TRUE(QFile::link(dir.filePath("a"), dir.filePath("raiz")));     // a by another name
    // Typed names start from the root's b. "../fora/../a/b" shows that links are followed step by
    // step: a/fora leads to c, c/.. is the temporary folder, and a/b under it is inside the root.
    // Shortening the text alone would give a/a/b, which does not exist. With raiz as root, results
    // are named raiz/b although the folder is also a/b.
    struct Case { const char* root; QString typed; QString result; } cases[] = {
        {"a", "../fora", ""},                                   // out through a link (from a/b)
        {"a", dir.filePath("a/fora"), ""},
        {"a", "../fora/../a/b", dir.filePath("a/b")},            // out and back in: c/.. is the top
        {"raiz", dir.filePath("a/b"), dir.filePath("raiz/b")},   // the root's target
        {"raiz", "../../a/b", dir.filePath("raiz/b")},
        {"raiz", "../../raiz/b", dir.filePath("raiz/b")},
        {"raiz", "../../c", ""},
    };
    for (const Case& c : cases) {
        const QString where = QString("root %1, typed %2").arg(c.root, c.typed);
        cBrowseForFolder b;
        b.EditBox = true;
        b.ValidateEditBox = true;
        b.RootDir = dir.filePath(c.root);
        b.InitialDir = dir.filePath(QString(c.root) + "/b");
        QStringList failed;
        QObject::connect(&b, &cBrowseForFolder::ValidationFailed, [&](const QString& p, bool& keep) {
            failed << p;
            keep = false;
        });
        const QString result = run(b, [&](BrowseDialog* d) {
            d->txtEdit->setText(c.typed);
            click(d->cmdOK);
        });
        EXPECT_EQ(result, c.result) << where.toStdString();
        // An empty expected result means one refusal; a name that is taken must cause none.
        EXPECT_EQ(failed.size(), c.result.isEmpty() ? 1 : 0) << where.toStdString();
    }
    // The selection call: the same folders.
    cBrowseForFolder b;
    b.RootDir = dir.filePath("raiz");
    QStringList selected;
    run(b, [&](BrowseDialog* d) {
        // The order matters, since a refused folder leaves the previous selection. a/b selects
        // raiz/b; c changes nothing; raiz/b/../.. is shortened by FullPath to the temporary
        // folder, outside the root, and changes nothing either; raiz then selects the root itself.
        for (const QString& p : {dir.filePath("a/b"), dir.filePath("c"), dir.filePath("raiz/b/../.."), dir.filePath("raiz")}) {
            b.SetFolder(p);
            selected << d->selectedPath();
        }
        click(d->cmdCancel);
    });
    EXPECT_EQ(selected, QStringList({dir.filePath("raiz/b"), dir.filePath("raiz/b"), dir.filePath("raiz/b"), dir.filePath("raiz")}));
    b.RootDir = dir.filePath("a");
    QString escaped;
    run(b, [&](BrowseDialog* d) {
        b.SetFolder(dir.filePath("a/fora"));
        escaped = d->selectedPath();
        click(d->cmdCancel);
    });
    EXPECT_EQ(escaped, dir.filePath("a"));
}

TEST_F(Browse, RootBoundsTheTree) {
    cBrowseForFolder b;
    b.RootDir = dir.filePath("a");
    b.UseNewUI = true;
    QString root, selected;
    bool resizable = false;
    run(b, [&](BrowseDialog* d) {
        root = d->model->filePath(d->tree->rootIndex());
        // With UseNewUI the dialog can be resized: it has a size grip, and its minimum and maximum
        // sizes differ. Without it, further down, the two limits are equal, which fixes the size.
        resizable = d->isSizeGripEnabled() && d->minimumSize() != d->maximumSize();
        b.SetFolder(dir.filePath("c"));   // outside the root: no new selection
        selected = d->selectedPath();
        click(d->cmdCancel);
    });
    EXPECT_EQ(root, dir.filePath("a"));
    EXPECT_EQ(selected, dir.filePath("a"));
    EXPECT_TRUE(resizable);
    // A root that does not exist gives the whole file system.
    b.RootDir = dir.filePath("nada");
    b.UseNewUI = false;
    run(b, [&](BrowseDialog* d) {
        root = d->model->filePath(d->tree->rootIndex());
        resizable = d->minimumSize() != d->maximumSize();
        click(d->cmdCancel);
    });
    EXPECT_EQ(root, "/");
    EXPECT_FALSE(resizable);
}

TEST_F(Browse, OutsideTheDialogRaises26002) {
    cBrowseForFolder b;
    // The first pass runs before a dialog has been shown, the second after one has closed, which
    // checks that BrowseForFolder resets m_shown and m_dialog when it returns.
    for (int i = 0; i < 2; ++i) {
        try {
            b.SetStatus("x");
            ADD_FAILURE() << "no error";
        } catch (const VBA::Error& e) {
            EXPECT_EQ(e.Number(), 26002);
            EXPECT_EQ(e.Description(), "Operation invalid unless dialog is displayed.");
            EXPECT_EQ(e.Source(), "vex_BrowseFolder.cBrowseForFolder");
        }
        EXPECT_VB_ERROR(b.SetFolder(dir.path()), 26002);
        EXPECT_VB_ERROR(b.dialogWindow(), 26002);
        run(b, [](BrowseDialog* d) { click(d->cmdCancel); });   // and after a dialog
    }
}

TEST(SpecialFolders, TableAndPlaces) {
    const QMetaEnum e = QMetaEnum::fromType<cBrowseForFolder::efbrCSIDLConstants>();
    // The count catches an added or lost name. keyToValue gives -1 for an unknown name, so a
    // renamed entry among the samples below fails too.
    EXPECT_EQ(e.keyCount(), 45);
    struct Case { const char* name; int value; } cases[] = {
        {"CSIDL_DESKTOP", 0}, {"CSIDL_PRINTERS", 4}, {"CSIDL_BITBUCKET", 10}, {"CSIDL_STARTMENU", 11},
        {"CSIDL_DESKTOPDIRECTORY", 16}, {"CSIDL_COMMON_DESKTOPDIRECTORY", 25}, {"CSIDL_APPDATA", 26},
        {"CSIDL_WINDOWS", 36}, {"CSIDL_PROFILE", 40}, {"CSIDL_PROGRAM_FILES_COMMON", 43},
        {"CSIDL_COMMON_TEMPLATES", 45}, {"CSIDL_ADMINTOOLS", 48}, {"CSIDL_FLAG_CREATE", 32768},
        {"CSIDL_FLAG_DONT_VERIFY", 16384}, {"CSIDL_FLAG_MASK", 65280},
    };
    for (const Case& c : cases) EXPECT_EQ(e.keyToValue(c.name), c.value) << c.name;
    cBrowseForFolder b;
    EXPECT_EQ(b.SpecialFolderLocation(cBrowseForFolder::CSIDL_PRINTERS), "");
    EXPECT_EQ(b.SpecialFolderLocation(cBrowseForFolder::CSIDL_CONTROLS), "");
    EXPECT_EQ(b.SpecialFolderLocation(cBrowseForFolder::CSIDL_BITBUCKET), "");
    EXPECT_EQ(b.SpecialFolderLocation(cBrowseForFolder::CSIDL_WINDOWS), "/etc");
    EXPECT_EQ(b.SpecialFolderLocation(cBrowseForFolder::CSIDL_PROFILE), QDir::homePath());
    // 999 is no value of the enum; SpecialFolderLocation returns an empty string for it instead of
    // raising.
    EXPECT_EQ(b.SpecialFolderLocation(999), "");
}
