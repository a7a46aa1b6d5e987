/*
 * Builds an archive on a fresh writer for each call: signals are connected first, then NewZip,
 * password, files and WriteZipAndClose follow in that order. A refusal at either checked step goes
 * through fail(), which needs the writer still alive to read its error text.
 */
#include "New_Zip.h"

namespace vex_zip {

bool New_Zip::fail() {
    QString text = zipa->LastErrorText();
    emit Erros(text);
    return false;
}

bool New_Zip::Criar_zip(QString& NomeZip, VBA::BoundedArray<QString>& Ficheiros) {
    zipa = std::make_unique<ZipComponent::ZipWriter>();
    connect(zipa.get(), &ZipComponent::ZipWriter::WriteBegin, this, &New_Zip::WriteZipBegin);
    connect(zipa.get(), &ZipComponent::ZipWriter::WriteEnd, this, &New_Zip::WriteZipEnd);
    // The handler's answer travels through an int32_t copy and is written back, since the writer
    // reads its own int.
    connect(zipa.get(), &ZipComponent::ZipWriter::WritePercentDone, this, [this](int percent, int& abort) {
        int32_t answer = abort;
        emit WriteZipPercentDone(percent, answer);
        abort = answer;
    });
    if (zipa->NewZip(NomeZip) != 1) return fail();
    if (!m_password.isEmpty()) {
        zipa->SetPassword(m_password);
        zipa->SetEncryption(1);
    }
    for (long i = 0; i <= Ficheiros.UBound(); ++i) zipa->AppendFiles(Ficheiros[i], false);
    if (zipa->WriteZipAndClose() != 1) return fail();
    zipa.reset();
    return true;
}

} // namespace vex_zip
