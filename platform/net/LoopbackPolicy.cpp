/*
 * Decides whether an address may be reached: normally any non-null one, but only loopback ones
 * while the environment variable is exactly "1".
 */
#include "LoopbackPolicy.h"

namespace Net {

bool loopbackOnly() { return qEnvironmentVariable("VELTRIX_LOOPBACK_ONLY") == QLatin1String("1"); }

QString refusalFor(const QHostAddress& address) {
    if (address.isNull()) return QStringLiteral("no address to connect to");
    if (!loopbackOnly() || address.isLoopback()) return {};
    return QStringLiteral("%1 is not a loopback address (VELTRIX_LOOPBACK_ONLY is set)").arg(address.toString());
}

} // namespace Net
