#pragma once
// The MySQL connection settings of a client program, in section "mySQL" of the settings file
// `File_ini`: the window to edit them and the readers of the stored values (trimmed).
#include <QObject>
#include <QString>

namespace vex_geral {

class cl_mySQLLig : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString File_ini MEMBER File_ini)
    Q_PROPERTY(QString PercursoCatalogos MEMBER PercursoCatalogos)
public:
    explicit cl_mySQLLig(QObject* parent = nullptr) : QObject(parent) {}

    QString File_ini;
    QString PercursoCatalogos;   // kept for callers; nothing reads it

    Q_INVOKABLE QString Servidor() const;
    Q_INVOKABLE QString BaseDados() const;
    Q_INVOKABLE QString User() const;
    Q_INVOKABLE QString password() const;
    // The window, modal; returns when it closes. File errors reach the caller.
    Q_INVOKABLE void MostraJanela();
};

} // namespace vex_geral
