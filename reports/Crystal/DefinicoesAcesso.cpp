/*
 * Keeps two passwords, scrambled by Cl_Seg, in one section of a settings file. The public getters
 * and setters differ by key alone: they go through ler and gravar, which share the path given by
 * ficheiro(). The file is looked up again on each call and nothing is cached, so a stored value
 * shows at the next read.
 */
#include "DefinicoesAcesso.h"
#include "Cl_Seg.h"
#include "Cl_ini.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace vex_cristal::DefinicoesAcesso {

namespace {

const QString kSeccao = QStringLiteral("Acesso a dados");
const QString kChaveVur = QStringLiteral("PasswordAccessVur");
const QString kChaveSage = QStringLiteral("PasswordAccessSage");

// The built-in values, used until the settings file holds others.
const QString kVurPorDefeito = QString();
const QString kSagePorDefeito = QString();

constexpr QFile::Permissions kPrivado = QFile::ReadOwner | QFile::WriteOwner;

// Resets the permissions to the owner's read and write when group or others can read or write;
// otherwise the file is not touched.
void tornaPrivado(const QString& f) {
    const QFile::Permissions p = QFile::permissions(f);
    if (p & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther))
        QFile::setPermissions(f, kPrivado);
}

QString ler(const QString& chave, const QString& porDefeito) {
    const QString f = ficheiro();
    if (!QFileInfo(f).isFile()) return porDefeito;
    tornaPrivado(f);
    const QString guardado = vex_geral::TrataIni::Ler(f, kSeccao, chave);
    // An empty text counts as not set, so it does not reach Desencripta.
    if (guardado.isEmpty()) return porDefeito;
    return vex_geral::Cl_Seg().Desencripta(guardado);
}

void gravar(const QString& chave, const QString& valor) {
    const QString f = ficheiro();
    // The folder has to exist before the settings file can be created in it.
    QDir().mkpath(QFileInfo(f).absolutePath());
    vex_geral::TrataIni::Escrever(f, kSeccao, chave, vex_geral::Cl_Seg().Encripta(valor), true);
}

} // namespace

QString ficheiro() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Veltrix/vex_cristal.ini");
}

QString PasswordAccessVur() { return ler(kChaveVur, kVurPorDefeito); }
QString PasswordAccessSage() { return ler(kChaveSage, kSagePorDefeito); }
void GravarPasswordAccessVur(const QString& valor) { gravar(kChaveVur, valor); }
void GravarPasswordAccessSage(const QString& valor) { gravar(kChaveSage, valor); }

} // namespace vex_cristal::DefinicoesAcesso
