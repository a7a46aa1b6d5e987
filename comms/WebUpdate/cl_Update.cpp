/*
 * Carries one update from the version check to the start of the installer. Update has frmUpdate
 * read the version file, asks the user, starts the download and waits in a local event loop until
 * the window reports its end. The window is gone before the file is copied, checked and run. A
 * refusal or failed check returns false, while an error raised by GetVersao passes to the caller.
 */
#include "cl_Update.h"
#include "Services.h"
#include "UpdateSupport.h"
#include "frmUpdate.h"
#include <QEventLoop>
#include <memory>

namespace vex_Update {

QString cl_Update::Pergunta(const QString& actual, const QString& nova) {
    return QStringLiteral("Está disponivel uma nova versão da sua aplicação.\r\n") +
           QStringLiteral("Versão instalada : ") + actual + QStringLiteral("\r\n") +
           QStringLiteral("Nova versão      : ") + nova + QStringLiteral("\r\n") +
           QStringLiteral("Deseja actualizar a sua versão ?");
}

bool cl_Update::InstaladorValido(const QString& path, const QString& address, const QString& rule) {
    const InstallerRule r = readInstallerRule(rule);
    switch (r.kind) {
    case InstallerRule::Sha256: return digestMatches(path, r.value);
    case InstallerRule::Ed25519: {
        QByteArray signature;
        try {
            signature = fetchUrl(address + QStringLiteral(".sig"), 4096);
        } catch (const VBA::Error&) {
            // A signature that cannot be fetched counts as a failed check, not as an error for the
            // caller of Update.
            return false;
        }
        return signatureMatches(path, r.value, signature);
    }
    case InstallerRule::None: break;
    }
    return false;
}

bool cl_Update::Update() {
    auto form = std::make_unique<frmUpdate>();
    form->stallTimeoutMs = stallTimeoutMs;
    QString installer, version;
    form->GetVersao(PercusoDeActualizacao, web_Site, installer, version);
    // The order is that of text: "1.10" sorts below "1.9", while "1.10" sorts above "1.09". An
    // empty version, from a file without the marker, also stops here.
    if (QString::compare(version, VersaoActual, Qt::CaseSensitive) <= 0) return false;
    if (Ui::MsgBox(Pergunta(VersaoActual, version), Ui::vbYesNo | Ui::vbInformation,
                   QStringLiteral("Actualização automática")) != Ui::vbYes)
        return false;

    QString folder = PercusoDeActualizacao;
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    form->FicheiroATrazer = installer;
    // No separator is added, so PercusoDeActualizacao must end in a slash or backslash: "C:\app\"
    // gives "C:/app/setup.exe".
    form->FicheiroDestino = folder + QStringLiteral("setup.exe");
    form->show();
    QEventLoop wait;
    QObject::connect(form.get(), &frmUpdate::Terminado, &wait, &QEventLoop::quit);
    form->Iniciar();
    // Iniciar can fail before it returns, with Terminado already emitted. A quit sent before exec
    // has no effect, so without this test the loop would wait for a signal that never comes.
    if (!form->DownloadTerminado) wait.exec();
    const bool complete = form->Completo();
    form->close();
    form.reset();

    // Only a whole download is looked at, and only the checked private copy is started.
    if (!complete) return false;
    const auto copy = privateCopy(folder + QStringLiteral("setup.exe"));
    if (!copy || !InstaladorValido(*copy, installer, VerificacaoInstalador)) return false;
    Ui::Services::shell().run(*copy, {});
    return false;
}

} // namespace vex_Update
