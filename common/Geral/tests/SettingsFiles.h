#pragma once
// Settings files as the connection windows' tests write and compare them, byte for byte.
#include "Cl_Seg.h"
#include "Text1252.h"
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

namespace GeralTest {

inline QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Writes a fixture file, its folder created.
inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The text in the settings files' code page.
inline QByteArray cp(const QString& text) { return VBA::Cp1252::encode(text); }
// A password as the settings files store it.
inline QByteArray scrambled(const QString& password) { return cp(vex_geral::Cl_Seg().Encripta(password)); }

} // namespace GeralTest
