#pragma once
// The ERP session object and the application parameters.
//   BaseNext: write PercLOG, PercIni, Empresa, Login, PassWord; Iniciar (0 = started, else an
//   ErpError: settings, connection, login or company refused); Terminar (0). Each started
//   object holds the process's session until its Terminar or its end.
//   ParametrosAplicacao: read LigacaoACtb (-1 = linked to accounting), MoedaNacional,
//   RegIvaNacional of the session's company (read when created; 0/empty without a session).
#include "NextObject.h"
#include <memory>

namespace SageApiNextPlus {

class Session;

class BaseNext : public NextObject {
    Q_OBJECT
public:
    BaseNext();
    long Iniciar();
    long Terminar();

protected:
    VBA::Variant member(const QString& name, CallType type, QList<VBA::Variant>& args, bool& found) override;
    QStringList extraMembers() const override;

private:
    std::shared_ptr<Session> m_session;   // held from Iniciar to Terminar or the object's end
};

class ParametrosAplicacao : public NextObject {
    Q_OBJECT
public:
    ParametrosAplicacao();

protected:
    VBA::Variant member(const QString& name, CallType type, QList<VBA::Variant>& args, bool& found) override;
};

} // namespace SageApiNextPlus
