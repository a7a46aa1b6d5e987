#pragma once
// Folder routines: create a whole folder path, delete a folder tree, test a folder, let the
// user pick a folder. Failures are a False or an empty string, never an error.
//
// Paths may be written with "/" or "\" (stored data from older installs uses "\").
#include <QObject>
#include <QString>

namespace vex_geral {

class cl_Directorias : public QObject {
    Q_OBJECT
public:
    explicit cl_Directorias(QObject* parent = nullptr) : QObject(parent) {}

    // Deletes the folder with everything in it. Read-only files (no write permission for the
    // owner) are deleted only with ApagaReadOnly. Links inside the tree are removed, never
    // followed. True when the folder existed and is gone.
    Q_INVOKABLE bool Apagar(const QString& Directoria, bool ApagaReadOnly = false) const;
    // Creates every missing level of the path, one at a time; the first level (the root or the
    // first folder of a relative path) is taken as given. True when every level exists.
    Q_INVOKABLE bool Criar(const QString& Directoria) const;
    // The folder dialog "Selecção de directoria"; "" when cancelled.
    Q_INVOKABLE QString EscolherDirectoria(long handelDaJanela) const;
    Q_INVOKABLE bool ExisteDirectoria(const QString& Directoria) const;
};

// "\" taken as a folder separator as well as "/".
QString ToLocalPath(const QString& path);

} // namespace vex_geral
