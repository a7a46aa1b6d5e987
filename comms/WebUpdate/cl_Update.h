#pragma once
// The library's updater: reads the one-line version file at `web_Site`, and when it announces a
// version greater than `VersaoActual` (compared as text, character by character) asks the user;
// on Yes the installer it names is downloaded into `PercusoDeActualizacao` + "setup.exe" by the
// download window and, only when the download is complete and passes `VerificacaoInstalador`,
// a private copy of it is started. `Update` answers False in every case.
//
// `VerificacaoInstalador`: "sha256:" + the installer's 64 hex digits, or "ed25519:" + the Base64
// of the publisher's 32-byte public key, the signature then being fetched from the installer's
// address + ".sig". Anything else, the empty text included, starts nothing. The checked file is a
// copy in a new folder only the user can read, and that copy is what runs, with no arguments.
#include <QObject>
#include <QString>

namespace vex_Update {

class cl_Update : public QObject {
    Q_OBJECT
    Q_CLASSINFO("ProgId", "vex_Update.cl_Update")
    Q_PROPERTY(QString PercusoDeActualizacao MEMBER PercusoDeActualizacao)
    Q_PROPERTY(QString VersaoActual MEMBER VersaoActual)
    Q_PROPERTY(QString web_Site MEMBER web_Site)
    Q_PROPERTY(QString VerificacaoInstalador MEMBER VerificacaoInstalador)
public:
    Q_INVOKABLE explicit cl_Update(QObject* parent = nullptr) : QObject(parent) {}

    QString PercusoDeActualizacao, VersaoActual, web_Site, VerificacaoInstalador;

    Q_INVOKABLE bool Update();

    // The question's text for a new version.
    static QString Pergunta(const QString& actual, const QString& nova);
    // True when the installer at `path` passes `rule` (see above); `address` is where it came from.
    static bool InstaladorValido(const QString& path, const QString& address, const QString& rule);

    // For tests: the stall limit of the download window made by the next Update.
    int stallTimeoutMs = 30000;
};

} // namespace vex_Update
