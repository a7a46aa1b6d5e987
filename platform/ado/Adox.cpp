#include "Adox.h"
#include "AdoInternal.h"

namespace ADOX {

ADODB::ConnectionPtr Catalog::Create(const QString& connectionString)
{
    using namespace ADODB;
    const ConnectionStringParts parts = ConnectionStringParts::parse(connectionString);
    const QString provider = parts.value(QStringLiteral("Provider")).toLower();
    if (!provider.startsWith(u"microsoft.jet.oledb") && !provider.startsWith(u"microsoft.ace.oledb"))
        detail::raiseAdo(adErrFeatureNotAvailable, QStringLiteral("ADOX.Catalog"),
                         QStringLiteral("Object or provider is not capable of performing requested operation."));
    try {
        detail::createAccessFile(parts.value(QStringLiteral("Data Source")),
                                 parts.value(QStringLiteral("Jet OLEDB:Database Password")));
    } catch (const detail::ProviderError& e) {
        VBA::Raise(e.records.first().number, detail::kJetSource, e.records.first().description);
    }
    auto c = Connection::create();
    c->Open(connectionString);
    m_connection = c;
    return c;
}

} // namespace ADOX
