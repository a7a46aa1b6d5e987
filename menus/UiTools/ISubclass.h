#pragma once
// What a client implements to watch messages of windows through the subclassing service
// (MSubclass.h): how it answers a message and its window procedure.
//
// Each object gets a 32-bit identity from a weak registry when it is made; the window properties
// of the service hold that identity, never the object's address, and an identity whose object is
// gone resolves to nothing. An object detaches itself from every window when it is destroyed.
#include "Win32.h"
#include <memory>
#include <set>
#include <utility>

namespace Quarnel_UITools {

enum EMsgResponse : qint32 {
    emrConsume = 0,       // the previous procedure never sees the message
    emrPostProcess = 1,   // it runs after every attached object, and its answer wins
    emrPreprocess = 2,    // it runs just before the earliest-attached object
};

class ISubclass {
public:
    ISubclass();
    virtual ~ISubclass();
    ISubclass(const ISubclass&) = delete;
    ISubclass& operator=(const ISubclass&) = delete;

    // "Get/set how you will respond to a message.  Raised whenever a message is encountered.  Call
    // the CurrentMessage property to determine what message you are currently responding to."
    virtual EMsgResponse MsgResponse() { return emrConsume; }
    virtual void setMsgResponse(EMsgResponse) {}
    // "Raised whenever a message you have subclassed is sent."
    virtual qint32 WindowProc(qint32 hwnd, qint32 iMsg, qint32 wParam, qint32 lParam) { return 0; }

    // The identity the window properties hold.
    Win32::ObjectId SubclassIdentity() const { return m_identity; }
    // The object of an identity; nullptr for 0 or an object that is gone.
    static ISubclass* FromIdentity(Win32::ObjectId id);

private:
    friend struct SubclassBook;
    struct Token { ISubclass* object; };
    std::shared_ptr<Token> m_token;
    Win32::ObjectId m_identity;
    std::set<std::pair<Win32::HWND, Win32::UINT>> m_attached;   // to detach from when destroyed
};

} // namespace Quarnel_UITools
