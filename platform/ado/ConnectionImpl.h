#pragma once
// The state behind a Connection: its driver, errors and settings. Internal to platform/ado.
#include "ProviderDriver.h"

namespace ADODB::detail {

struct ConnectionImpl {
    Connection* owner = nullptr;
    ErrorsPtr errors;
    std::unique_ptr<Driver> driver;
    QString connectionString;       // as set by the caller
    QString reportedString;         // as the provider reports it once open
    QString provider = QStringLiteral("MSDASQL");
    bool providerSet = false;

    Driver& requireOpen() const;    // 3709 when closed
    // Clears the error list, runs `f`, and turns a ProviderError into the raised error after
    // filling the error list.
    template <class F> auto call(F&& f) -> decltype(f());
    [[noreturn]] void raise(const ProviderError& e);
    [[noreturn]] void raiseWithSource(const ProviderError& e, const QString& source);
    void publishInfo();
};

// The command type within Open/Execute options (which may add ExecuteOptionEnum flags).
inline long commandTypeOf(long options)
{
    if (options == adOptionUnspecified) return adCmdUnspecified;
    const long t = options & 0x30F;
    return t == 0 ? long(adCmdUnspecified) : t;
}


template <class F> auto ConnectionImpl::call(F&& f) -> decltype(f())
{
    errors->Clear();
    try {
        return f();
    } catch (const ProviderError& e) {
        raise(e);
    }
}

} // namespace ADODB::detail
