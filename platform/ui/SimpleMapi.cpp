/*
 * Routes mail calls to one process-wide slot holding an installed service and a fallback. A
 * service installed there wins over the fallback, which starts as a client that refuses every
 * call. The scripted double answers from its queues instead of reaching a mail client.
 */
#include "SimpleMapi.h"
#include <utility>

namespace Ui {

namespace {

class NoMailClient : public SimpleMapiService {
public:
    long Logon(long, const QString&, const QString&, long, long, long& session) override {
        session = 0;
        return Mapi::MAPI_E_FAILURE;
    }
    long Logoff(long, long, long, long) override { return Mapi::MAPI_E_INVALID_SESSION; }
    long SendMail(long, long, const MapiMessage&, const QList<MapiRecip>&, const QList<MapiFile>&, long, long) override {
        return Mapi::MAPI_E_FAILURE;
    }
};

struct MapiSlot {
    std::shared_ptr<SimpleMapiService> installed;
    std::shared_ptr<SimpleMapiService> fallback = std::make_shared<NoMailClient>();
};

// Built on first use, so a static initializer elsewhere can already set the default.
MapiSlot& mapiSlot() {
    static MapiSlot slot;
    return slot;
}

} // namespace

// The reference lasts only while the slot, or another owner, keeps that service.
SimpleMapiService& SimpleMapi::service() {
    MapiSlot& s = mapiSlot();
    return s.installed ? *s.installed : *s.fallback;
}

std::shared_ptr<SimpleMapiService> SimpleMapi::install(std::shared_ptr<SimpleMapiService> s) {
    return std::exchange(mapiSlot().installed, std::move(s));
}

// Null is ignored, so the fallback always exists for service() to dereference.
void SimpleMapi::setDefault(std::shared_ptr<SimpleMapiService> s) {
    if (s) mapiSlot().fallback = std::move(s);
}

long ScriptedSimpleMapi::Logon(long, const QString&, const QString&, long flags, long, long& session) {
    ++logons;
    logonFlags << flags;
    long answer = Mapi::SUCCESS_SUCCESS;
    if (!logonAnswers.empty()) {
        answer = logonAnswers.front();
        logonAnswers.pop_front();
    }
    // Failed logons use up no number: answers 2, 0 give sessions 0, then 1.
    session = answer == Mapi::SUCCESS_SUCCESS ? ++m_next : 0;
    return answer;
}

long ScriptedSimpleMapi::Logoff(long session, long, long, long) {
    loggedOff << session;
    return Mapi::SUCCESS_SUCCESS;
}

long ScriptedSimpleMapi::SendMail(long session, long uiParam, const MapiMessage& message, const QList<MapiRecip>& recips,
                                  const QList<MapiFile>& files, long flags, long) {
    // Recorded before the answer is chosen, so failed sends appear too.
    sent << Sent{session, uiParam, flags, message, recips, files};
    long answer = Mapi::SUCCESS_SUCCESS;
    if (!sendAnswers.empty()) {
        answer = sendAnswers.front();
        sendAnswers.pop_front();
    }
    return answer;
}

} // namespace Ui
