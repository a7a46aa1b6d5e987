#pragma once
// Shared pieces of the SMTP client's tests: a private settings store, and a recorder of the
// client's events.
#include "UserRegistry.h"
#include "clsSendMail.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace SendMailTest {

// Points the per-user store (settings, mail settings) at a private file for the test's life.
struct PrivateStore {
    QTemporaryDir dir;
    QString path = dir.filePath("hkcu.ini");
    PrivateStore() { Win32::RegistryKey::setFile(path); }
    ~PrivateStore() { Win32::RegistryKey::setFile({}); }
};

struct Events {
    QStringList statuses;
    QStringList failures;
    int successes = 0;
    QList<int> progress;
    explicit Events(vexCom::clsSendMail& m) {
        QObject::connect(&m, &vexCom::clsSendMail::Status, [this](const QString& s) { statuses << s; });
        QObject::connect(&m, &vexCom::clsSendMail::SendFailed, [this](const QString& s) { failures << s; });
        QObject::connect(&m, &vexCom::clsSendMail::SendSuccesful, [this] { ++successes; });
        QObject::connect(&m, &vexCom::clsSendMail::Progress, [this](int p) { progress << p; });
    }
    int outcomes() const { return successes + int(failures.size()); }
};

} // namespace SendMailTest
