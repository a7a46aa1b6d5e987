#pragma once
// Compacts an Access database in place: a compacted copy "backup.mdb" is written beside it and
// then takes its name; the user sees the size reduction or the error.
#include <QObject>
#include <QString>

namespace vex_Acess {

class Compactar : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Base_de_Dados MEMBER Base_de_Dados)
    Q_PROPERTY(QString PassWord MEMBER PassWord)
public:
    explicit Compactar(QObject* parent = nullptr) : QObject(parent) {}

    QString Base_de_Dados;   // database file
    QString PassWord;        // its password, "" for none

    // True when the compacted copy took the database's place. The old file is replaced by one
    // rename, never deleted first; on any failure it stays byte for byte as it was.
    Q_INVOKABLE bool compactar();

    // The reduction text: "0%" for equal sizes, else (1 - new/old) as "##0.00%".
    static QString reductionText(qint64 oldSize, qint64 newSize);
    // The folder part of a path, up to and including its last "\" or "/"; "" without one.
    static QString PastaDoFicheiro(const QString& path);
};

} // namespace vex_Acess
