/*
 * Changes environment variables through set and unset, each of which records the previous state
 * first, and the destructor plays those records back. Copying is off, since two objects would
 * restore the same values twice.
 */
#pragma once
// Sets environment variables (settings) for the life of the object, then puts the old values back.
#include <QByteArray>
#include <QList>
#include <QString>

namespace TestSupport {

class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    void set(const char* name, const QByteArray& value) {
        save(name);
        qputenv(name, value);
    }
    void set(const char* name, const QString& value) { set(name, value.toLocal8Bit()); }
    void set(const char* name, const char* value) { set(name, QByteArray(value)); }
    void unset(const char* name) {
        save(name);
        qunsetenv(name);
    }
    ~ScopedEnv() {
        // Newest first, so a variable set twice ends with its oldest value: from A to B to C, it
        // goes back to B, then A.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->wasSet) qputenv(it->name, it->value);
            else qunsetenv(it->name);
        }
    }

private:
    // qgetenv gives an empty value for both an empty and an unset variable, so wasSet keeps them
    // apart.
    void save(const char* name) { m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)}); }
    // Only the pointer is kept, so the name must outlive the object; a string literal does.
    struct Saved { const char* name; QByteArray value; bool wasSet; };
    QList<Saved> m_saved;
};

} // namespace TestSupport
