#pragma once
// The ERP connection settings of a client program, in section "Api Next" of the settings file
// `File_ini`: the window to edit them and the readers of the stored values (as stored).
#include <QObject>
#include <QString>

namespace vex_geral {

class cl_LigacaoNext : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString File_ini MEMBER File_ini)
public:
    explicit cl_LigacaoNext(QObject* parent = nullptr) : QObject(parent) {}

    QString File_ini;

    Q_INVOKABLE QString Ler_Password() const;
    Q_INVOKABLE QString ler_Username() const;
    Q_INVOKABLE QString Ler_CodigoEmpresa() const;
    Q_INVOKABLE QString Ler_PercursoLog() const;
    Q_INVOKABLE QString Ler_PercursoNext() const;
    // The window, modal; False when it closes. File errors reach the caller.
    Q_INVOKABLE bool MostraJanela();
};

} // namespace vex_geral
