#pragma once
// ADOX.Catalog, as far as creating a database goes: Create makes a new "Access" file (SQLite,
// with the "Jet OLEDB:Database Password" kept as a salted hash) and opens it.
#include "Connection.h"
#include <memory>

namespace ADOX {

class Catalog;
using CatalogPtr = std::shared_ptr<Catalog>;

class Catalog {
public:
    static CatalogPtr create() { return CatalogPtr(new Catalog()); }
    // Creates the database the connection string names and returns its open connection
    // (also the catalog's ActiveConnection). An existing file fails with 0x80040E17.
    ADODB::ConnectionPtr Create(const QString& connectionString);
    ADODB::ConnectionPtr ActiveConnection() const { return m_connection; }
    void setActiveConnection(const ADODB::ConnectionPtr& c) { m_connection = c; }

private:
    Catalog() = default;
    ADODB::ConnectionPtr m_connection;
};

} // namespace ADOX
