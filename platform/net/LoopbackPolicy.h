#pragma once
// Which addresses the network layers may reach. Under VELTRIX_LOOPBACK_ONLY=1 (set by the test
// script) every look-up and socket of platform/net and platform/mail refuses an address that is
// not a loopback one, with a clear error, so no test ever sends traffic off the machine.
#include <QHostAddress>
#include <QString>

namespace Net {

bool loopbackOnly();
// Empty when `address` may be reached; else the text of the refusal.
QString refusalFor(const QHostAddress& address);

} // namespace Net
