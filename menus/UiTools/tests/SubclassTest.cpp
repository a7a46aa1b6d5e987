// The subclassing service on real widgets: order of delivery, where the previous procedure runs,
// the window properties it keeps (names checked literally), errors with the properties left as
// they were, detaching, WM_DESTROY and failing objects.
#include "GSubclass.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "UiToolsErrors.h"
#include <QCoreApplication>
#include <QFileInfo>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Quarnel_UITools;
using namespace Win32;

namespace {

// The literal names and log lines below spell this number out, as in "#43C" and "own 43", so
// changing it means changing them too.
constexpr UINT kMsg = 43;

// A window whose own procedure (the bottom of its chain) logs "own" and answers 42.
struct Window {
    QStringList log;
    std::unique_ptr<QWidget> w = std::make_unique<QWidget>();
    HWND h = HandleOf(w.get());

    Window() {
        const SubclassId own = SetWindowSubclass(h, [this](bool before, bool& handled, LRESULT& r, HWND&, UINT& m,
                                                            WPARAM&, LPARAM&) {
            if (!before) return;
            log << QString("own %1").arg(m);
            // Marks the message as answered, so that the 42 stands as the result.
            handled = true;
            r = 42;
        });
        SetSubclassAllMessages(own, MSG_BEFORE);
    }
    // The pattern's %1 becomes the decimal handle: for a window 1234, "%1#43C" gives "1234#43C".
    QString name(const QString& pattern) const { return pattern.arg(h); }
    qint32 prop(const QString& pattern) const { return GetProp(h, name(pattern)); }
    // The service's properties for message m: previous, window count, message count, entries 1-3.
    QList<qint32> props(UINT m = kMsg) const {
        // For window 1234 and message 43 the names are "1234", "C1234", "1234#43C", "1234#43#1"
        // and so on. A missing property reads as 0, so six zeros mean that nothing is left.
        const QString p = QString::number(h), mm = QString::number(m);
        return {GetProp(h, p), GetProp(h, "C" + p), GetProp(h, p + "#" + mm + "C"), GetProp(h, p + "#" + mm + "#1"),
                GetProp(h, p + "#" + mm + "#2"), GetProp(h, p + "#" + mm + "#3")};
    }
};

// Logs each call, then gives a fixed answer. It keeps a reference to the log, so the tests declare
// the Window first: the watchers are then destroyed while the log and the window still exist.
class Watcher : public ISubclass {
public:
    Watcher(QString name, QStringList& log, EMsgResponse response = emrConsume, qint32 answer = 0)
        : m_name(std::move(name)), m_log(log), m_response(response), m_answer(answer) {}
    EMsgResponse MsgResponse() override { return m_response; }
    void setMsgResponse(EMsgResponse r) override { m_response = r; }
    qint32 WindowProc(qint32, qint32 iMsg, qint32, qint32) override {
        m_log << QString("%1 %2 current %3").arg(m_name).arg(iMsg).arg(GSubclass::CurrentMessage());
        // Raised after the log line, so a failing call still shows up in the log.
        if (fail) VBA::Raise(VBA::errOverflow);
        return m_answer;
    }
    bool fail = false;

private:
    QString m_name;
    QStringList& m_log;
    EMsgResponse m_response;
    qint32 m_answer;
};

QString programSource() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ".WindowProc";
}

} // namespace

TEST(Subclass, LatestAttachedFirstAndTheEarliestPlacesThePreviousProcedure) {
    struct Case { EMsgResponse first; QStringList log; LRESULT result; };
    // B is attached last and runs first; A, the earliest, decides about the previous procedure.
    // With consume it doesn't run and A's 1 is the result. With preprocess it runs just before A,
    // whose 1 replaces the 42. With postprocess it runs last and its 42 replaces the 1.
    const Case cases[] = {
        {emrConsume, {"B 43 current 43", "A 43 current 43"}, 1},
        {emrPreprocess, {"B 43 current 43", "own 43", "A 43 current 43"}, 1},
        {emrPostProcess, {"B 43 current 43", "A 43 current 43", "own 43"}, 42},
    };
    for (const Case& c : cases) {
        Window win;
        Watcher a("A", win.log, c.first, 1), b("B", win.log, emrPreprocess, 2);   // B's answer never counts
        GSubclass::AttachMessage(a, win.h, kMsg);
        GSubclass::AttachMessage(b, win.h, kMsg);
        EXPECT_EQ(SendMessage(win.h, kMsg, 0, 0), c.result) << c.first;
        EXPECT_EQ(win.log, c.log) << c.first;
    }
}

TEST(Subclass, PropertiesAreNamedFromTheDecimalHandleAndMessage) {
    Window win;
    Watcher a("A", win.log), b("B", win.log);
    // Taken after the Window was built, so it already holds the entry of the window's own
    // procedure.
    const QList<SubclassId> before = WindowSubclasses(win.h);
    GSubclass::AttachMessage(a, win.h, kMsg);
    GSubclass::AttachMessage(b, win.h, kMsg);
    GSubclass::AttachMessage(a, win.h, 512);
    const QString h = QString::number(win.h);
    ASSERT_EQ(WindowSubclasses(win.h).size(), before.size() + 1) << "one chain entry for every message";
    EXPECT_EQ(GetProp(win.h, h), WindowSubclasses(win.h).back());
    // The window count is one per attachment, not per object or per message: A and B on 43 plus A
    // on 512 make 3.
    EXPECT_EQ(GetProp(win.h, "C" + h), 3);
    EXPECT_EQ(GetProp(win.h, h + "#43C"), 2);
    // Entries are numbered from 1 in order of attachment, the reverse of the order of delivery.
    EXPECT_EQ(GetProp(win.h, h + "#43#1"), a.SubclassIdentity());
    EXPECT_EQ(GetProp(win.h, h + "#43#2"), b.SubclassIdentity());
    EXPECT_EQ(GetProp(win.h, h + "#512C"), 1);
    EXPECT_EQ(GetProp(win.h, h + "#512#1"), a.SubclassIdentity());
    EXPECT_NE(a.SubclassIdentity(), b.SubclassIdentity());

    GSubclass::DetachMessage(a, win.h, 512);
    GSubclass::DetachMessage(b, win.h, kMsg);
    EXPECT_EQ(GetProp(win.h, "C" + h), 1);
    GSubclass::DetachMessage(a, win.h, kMsg);
    EXPECT_EQ(win.props(), (QList<qint32>{0, 0, 0, 0, 0, 0})) << "the last detach removes everything";
    EXPECT_EQ(WindowSubclasses(win.h), before);
    win.log.clear();
    EXPECT_EQ(SendMessage(win.h, kMsg, 0, 0), 42);
    EXPECT_EQ(win.log, QStringList{"own 43"});
    // The window's own procedure would answer 42; the 0 shows that it isn't reached this way once
    // the service is gone.
    EXPECT_EQ(GSubclass::CallOldWindowProc(win.h, kMsg, 0, 0), 0) << "not subclassed any more";
}

TEST(Subclass, AttachErrorsLeaveThePropertiesAsTheyWere) {
    Window win;
    Watcher a("A", win.log), b("B", win.log);
    GSubclass::AttachMessage(a, win.h, kMsg);
    const QList<qint32> props = win.props();
    const QList<SubclassId> chain = WindowSubclasses(win.h);

    auto e = TestSupport::raised([&] { GSubclass::AttachMessage(a, win.h, kMsg); });
    // This is object error 13082: -2147221504 + 13082 = -2147208422, one above the 13081 checked
    // at the end of the test.
    EXPECT_EQ(e.number, -2147208422);
    EXPECT_EQ(e.source, programSource());
    EXPECT_EQ(e.description, "Message already handled by another class");
    EXPECT_EQ(win.props(), props);

    // B isn't attached yet, so the refusal can't come from the check for duplicates.
    e = TestSupport::raised([&] { GSubclass::AttachMessage(b, 0x7FFFFFF1, kMsg); });
    EXPECT_EQ(e.number, ObjectErrorNumber(13083));
    EXPECT_EQ(e.description, "Invalid window");

    // Makes the window seem to belong to process 1. The hook is shared by the whole service, so it
    // is cleared straight after the call, before any check.
    MSubclass::SetProcessOfWindowForTest([](HWND) { return 1; });
    e = TestSupport::raised([&] { GSubclass::AttachMessage(b, win.h, kMsg); });
    MSubclass::SetProcessOfWindowForTest({});
    EXPECT_EQ(e.number, ObjectErrorNumber(13084));
    EXPECT_EQ(e.description, "Can't modify external window");
    EXPECT_EQ(win.props(), props);
    EXPECT_EQ(WindowSubclasses(win.h), chain);
    EXPECT_EQ(ObjectErrorNumber(13081), -2147208423);
}

TEST(Subclass, AFailedPropertyWriteRaisesFiveAndUndoesTheAttachment) {
    // Each write of a first attachment, failing in turn.
    const QStringList failing = {"%1#43C", "%1#43#1", "%1", "C%1"};
    for (const QString& pattern : failing) {
        Window win;
        Watcher a("A", win.log);
        const QList<SubclassId> chain = WindowSubclasses(win.h);
        const QString bad = win.name(pattern);
        // Refuses nonzero values for the one name under test; a write of 0 to that name still
        // succeeds. The lambda refers to bad, a local of this loop pass, so the hook has to be
        // cleared before the pass ends.
        MSubclass::SetPropertyWriteForTest([&](HWND, const QString& name, qint32 v) { return !(name == bad && v != 0); });
        const auto e = TestSupport::raised([&] { GSubclass::AttachMessage(a, win.h, kMsg); });
        MSubclass::SetPropertyWriteForTest({});
        EXPECT_EQ(e.number, 5) << pattern.toStdString();
        EXPECT_EQ(e.source, "") << pattern.toStdString();
        EXPECT_EQ(e.description, VBA::DefaultDescription(5)) << pattern.toStdString();
        EXPECT_EQ(win.props(), (QList<qint32>{0, 0, 0, 0, 0, 0})) << pattern.toStdString();
        EXPECT_EQ(WindowSubclasses(win.h), chain) << pattern.toStdString();
        win.log.clear();
        // Sends a real message as well, to show that no half-made attachment still receives it.
        SendMessage(win.h, kMsg, 0, 0);
        EXPECT_EQ(win.log, QStringList{"own 43"}) << pattern.toStdString();
    }
}

TEST(Subclass, DetachingKeepsTheOrderAndIgnoresWhatIsNotAttached) {
    Window win;
    Watcher a("A", win.log), b("B", win.log), c("C", win.log), stranger("S", win.log);
    for (Watcher* w : {&a, &b, &c}) GSubclass::AttachMessage(*w, win.h, kMsg);
    GSubclass::DetachMessage(b, win.h, kMsg);
    // Taking B out of the middle closes the gap: C moves from entry 3 to entry 2, entry 3 is
    // cleared and both counts drop from 3 to 2.
    EXPECT_EQ(win.props().mid(1), (QList<qint32>{2, 2, a.SubclassIdentity(), c.SubclassIdentity(), 0}));

    const QList<qint32> props = win.props();
    // Three detachments with nothing to undo: an object not attached, a message not attached, and
    // a handle that is no window. Unlike attaching to such a handle, none of them raises.
    GSubclass::DetachMessage(stranger, win.h, kMsg);
    GSubclass::DetachMessage(a, win.h, 999);
    GSubclass::DetachMessage(a, 0x7FFFFFF1, kMsg);
    EXPECT_EQ(win.props(), props);

    SendMessage(win.h, kMsg, 0, 0);
    EXPECT_EQ(win.log, (QStringList{"C 43 current 43", "A 43 current 43"}));
}

TEST(Subclass, ADestroyedObjectDetachesItselfAndAnUnknownIdentityIsSkipped) {
    Window win;
    Watcher a("A", win.log);
    GSubclass::AttachMessage(a, win.h, kMsg);
    {
        Watcher b("B", win.log);
        GSubclass::AttachMessage(b, win.h, kMsg);
        GSubclass::AttachMessage(b, win.h, 44);
    }
    // Leaving the block destroyed B, which took away both of its attachments, on 43 and 44: the
    // window count went from 3 to 1.
    EXPECT_EQ(win.props().mid(1, 4), (QList<qint32>{1, 1, a.SubclassIdentity(), 0}));
    // A property naming no live object, as a stale or forged value would.
    SetProp(win.h, win.name("%1#43C"), 2);
    // The count was raised to 2 so that delivery looks at this entry as well. It must be skipped
    // without ending the message, as A, in entry 1, still has to be called.
    SetProp(win.h, win.name("%1#43#2"), 0x12345678);
    EXPECT_EQ(SendMessage(win.h, kMsg, 0, 0), 0);
    EXPECT_EQ(win.log, QStringList{"A 43 current 43"});
}

TEST(Subclass, DestroyWithoutAWatcherPutsThePreviousProcedureBack) {
    Window win;
    Watcher a("A", win.log);
    GSubclass::AttachMessage(a, win.h, kMsg);
    const QList<SubclassId> chain = WindowSubclasses(win.h);
    // Sending the message only runs the procedures; the window itself goes on existing, so its
    // properties can be read afterwards. The 42 shows that the previous procedure still gets this
    // message.
    EXPECT_EQ(SendMessage(win.h, WM_DESTROY, 0, 0), 42);
    EXPECT_EQ(win.log, QStringList{"own 2"});
    EXPECT_EQ(win.props(), (QList<qint32>{0, 0, 1, a.SubclassIdentity(), 0, 0})) << "the message's entries stay";
    EXPECT_EQ(WindowSubclasses(win.h), chain.mid(0, chain.size() - 1));
}

TEST(Subclass, DestroyWithAWatcherReachesItAndLeavesTheService) {
    Window win;
    Watcher a("A", win.log), d("D", win.log);
    GSubclass::AttachMessage(a, win.h, kMsg);
    GSubclass::AttachMessage(d, win.h, WM_DESTROY);
    const QList<qint32> props = win.props();
    // D consumes the message, so the window's own procedure isn't run and the result is D's 0
    // instead of 42.
    EXPECT_EQ(SendMessage(win.h, WM_DESTROY, 0, 0), 0);
    EXPECT_EQ(win.log, QStringList{"D 2 current 2"});
    EXPECT_EQ(win.props(), props);

    // The widget really going: the watcher sees it, then the window and its properties are gone.
    win.log.clear();
    // win.h is a plain number and keeps its value, so the checks below can still ask about the
    // destroyed window.
    win.w.reset();
    EXPECT_EQ(win.log, QStringList{"D 2 current 2"});
    EXPECT_FALSE(IsWindow(win.h));
    GSubclass::DetachMessage(a, win.h, kMsg);   // from a destroyed window: nothing
}

TEST(Subclass, CallOldWindowProcReachesWhatWasThereBefore) {
    Window win;
    EXPECT_EQ(GSubclass::CallOldWindowProc(win.h, kMsg, 0, 0), 0) << "a plain window";
    Watcher a("A", win.log, emrConsume, 5);
    GSubclass::AttachMessage(a, win.h, kMsg);
    // Goes straight to the previous procedure: A isn't called, and its answer of 5 doesn't appear.
    EXPECT_EQ(GSubclass::CallOldWindowProc(win.h, kMsg, 0, 0), 42);
    EXPECT_EQ(win.log, QStringList{"own 43"});
}

TEST(Subclass, AFailingObjectEndsItsMessageAndTheProgramGoesOn) {
    Window win;
    Watcher a("A", win.log, emrPostProcess, 1), b("B", win.log, emrConsume, 2);
    GSubclass::AttachMessage(a, win.h, kMsg);
    GSubclass::AttachMessage(b, win.h, kMsg);
    b.fail = true;
    {
        Ui::ScriptedServices services;
        // B runs first and fails, so neither A nor the previous procedure is reached, although A
        // asks for the latter to run after it.
        EXPECT_EQ(SendMessage(win.h, kMsg, 0, 0), 0) << "the answer so far";
        EXPECT_EQ(win.log, QStringList{"B 43 current 43"});
        ASSERT_EQ(services.msg->asked.size(), 1);
        EXPECT_TRUE(services.msg->asked[0].prompt.startsWith("Erro 6")) << services.msg->asked[0].prompt.toStdString();

        // Inside a modal loop the failure waits for the loop to end.
        MSubclass::ModalLoop loop;
        SendMessage(win.h, kMsg, 0, 0);
        // Still the one prompt from before: the second failure is parked, not shown. The first
        // rethrow raises it and empties the place, so the second finds nothing to raise.
        EXPECT_EQ(services.msg->asked.size(), 1);
        EXPECT_VB_ERROR(loop.rethrowParked(), 6);
        EXPECT_NO_THROW(loop.rethrowParked());
    }
    b.fail = false;
    win.log.clear();
    // The failure detached nothing: B and A run again, and the previous procedure, placed last by
    // A, gives the 42.
    EXPECT_EQ(SendMessage(win.h, kMsg, 0, 0), 42);
}
