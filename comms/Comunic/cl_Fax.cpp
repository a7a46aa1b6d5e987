/*
 * Drives the fax service by name at run time: Enviar_Fax connects a server object to this
 * computer, has it create a document for the file, copies the stored texts into it and sends it.
 * Errors from those steps end in a message box and a False answer.
 */
#include "cl_Fax.h"
#include "CL_Windows.h"
#include "FaxServer.h"
#include "LateBound.h"
#include "Registry.h"
#include "Services.h"

namespace vexCom {

namespace {

const Registry::Registration kFaxRegistration(QStringLiteral("vexCom.cl_Fax"), [] { return new cl_Fax; });
// The machine's fax service comes with this library, as Windows comes with its own.
const bool kFaxService = (FAXCOMLib::InstallService(), true);

// The computer name as the fixed buffer gives it: NULs dropped, blanks trimmed.
QString computerName() {
    vex_geral::CL_Windows windows;
    QString name = windows.getComputerName();
    name.remove(QChar(0));
    return name.trimmed();
}

} // namespace

cl_Fax::cl_Fax(QObject* parent) : QObject(parent) {}

bool cl_Fax::Enviar_Fax() {
    // The server and, through it, its document are released when this returns, on every path.
    std::shared_ptr<QObject> server;
    // The computer name and the object creation are inside the try as well, so a service that
    // cannot be created is reported like a failed send.
    try {
        const QString machine = computerName();
        server = Registry::CreateObject(QStringLiteral("FaxServer.FaxServer"));
        LateBound::Call(server.get(), QStringLiteral("Connect"), {VBA::Variant(machine)});
        // Needs the connected server. The variant stays in scope until after Send, because d is
        // only a plain pointer taken from it.
        const VBA::Variant doc = LateBound::Call(server.get(), QStringLiteral("CreateDocument"), {VBA::Variant(m_ficheiroEnviar)});
        QObject* d = LateBound::ObjectOf(doc);
        // Member names are looked up at run time, so a misspelt one compiles and shows up only as
        // an error here. The texts must be set before Send.
        LateBound::Set(d, QStringLiteral("RecipientCompany"), VBA::Variant(m_empresaDestinatario));
        LateBound::Set(d, QStringLiteral("RecipientDepartment"), VBA::Variant(m_departamentoDestinatario));
        LateBound::Set(d, QStringLiteral("RecipientName"), VBA::Variant(m_nomeDestinatario));
        LateBound::Set(d, QStringLiteral("SenderName"), VBA::Variant(m_nomeOrigem));
        LateBound::Set(d, QStringLiteral("SenderCompany"), VBA::Variant(m_empresaOrigem));
        LateBound::Set(d, QStringLiteral("SenderDepartment"), VBA::Variant(m_departamentoOrigem));
        LateBound::Set(d, QStringLiteral("SenderFax"), VBA::Variant(m_numeroFaxOrigem));
        LateBound::Set(d, QStringLiteral("FaxNumber"), VBA::Variant(m_numeroFaxDestinatario));
        LateBound::Call(d, QStringLiteral("Send"));
        return true;
    } catch (const VBA::Error& e) {
        Ui::MsgBox(QStringLiteral("Erro ao enviar Fax \r\n") + QString::number(e.Number()) + QStringLiteral("\r\n") +
                       e.Description(),
                   Ui::vbCritical, QStringLiteral("Envio de Fax"));
        return false;
    } catch (const std::exception& e) {
        // These exceptions carry no runtime error number, so the box shows 0 in its place and
        // keeps the same layout.
        Ui::MsgBox(QStringLiteral("Erro ao enviar Fax \r\n0\r\n") + QString::fromLocal8Bit(e.what()), Ui::vbCritical,
                   QStringLiteral("Envio de Fax"));
        return false;
    }
}

} // namespace vexCom
