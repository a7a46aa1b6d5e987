#pragma once
// Sends one file as a fax through the machine's fax service, created by name
// ("FaxServer.FaxServer") and driven late-bound: the caller fills the nine texts and calls
// Enviar_Fax. Any failure is shown in one critical box titled "Envio de Fax" and answered False;
// no error reaches the caller.
#include <QObject>
#include <QString>

namespace vexCom {

class cl_Fax : public QObject {
    Q_OBJECT
    Q_CLASSINFO("ProgId", "vexCom.cl_Fax")
    Q_PROPERTY(QString Ficheiro_Enviar MEMBER m_ficheiroEnviar)
    Q_PROPERTY(QString Empresa_Origem MEMBER m_empresaOrigem)
    Q_PROPERTY(QString Departamento_Origem MEMBER m_departamentoOrigem)
    Q_PROPERTY(QString Nome_Origem MEMBER m_nomeOrigem)
    Q_PROPERTY(QString NumeroFax_Origem MEMBER m_numeroFaxOrigem)
    Q_PROPERTY(QString Departamento_Destinatario MEMBER m_departamentoDestinatario)
    Q_PROPERTY(QString NumeroFax_Destinatario MEMBER m_numeroFaxDestinatario)
    Q_PROPERTY(QString Nome_Destinatario MEMBER m_nomeDestinatario)
    Q_PROPERTY(QString Empresa_Destinatario MEMBER m_empresaDestinatario)
public:
    Q_INVOKABLE explicit cl_Fax(QObject* parent = nullptr);

    // True when the fax was handed to the service; False after the box that says why.
    Q_INVOKABLE bool Enviar_Fax();

    QString Ficheiro_Enviar() const { return m_ficheiroEnviar; }
    void setFicheiro_Enviar(const QString& v) { m_ficheiroEnviar = v; }
    QString Empresa_Origem() const { return m_empresaOrigem; }
    void setEmpresa_Origem(const QString& v) { m_empresaOrigem = v; }
    QString Departamento_Origem() const { return m_departamentoOrigem; }
    void setDepartamento_Origem(const QString& v) { m_departamentoOrigem = v; }
    QString Nome_Origem() const { return m_nomeOrigem; }
    void setNome_Origem(const QString& v) { m_nomeOrigem = v; }
    QString NumeroFax_Origem() const { return m_numeroFaxOrigem; }
    void setNumeroFax_Origem(const QString& v) { m_numeroFaxOrigem = v; }
    QString Departamento_Destinatario() const { return m_departamentoDestinatario; }
    void setDepartamento_Destinatario(const QString& v) { m_departamentoDestinatario = v; }
    QString NumeroFax_Destinatario() const { return m_numeroFaxDestinatario; }
    void setNumeroFax_Destinatario(const QString& v) { m_numeroFaxDestinatario = v; }
    QString Nome_Destinatario() const { return m_nomeDestinatario; }
    void setNome_Destinatario(const QString& v) { m_nomeDestinatario = v; }
    QString Empresa_Destinatario() const { return m_empresaDestinatario; }
    void setEmpresa_Destinatario(const QString& v) { m_empresaDestinatario = v; }

private:
    QString m_ficheiroEnviar, m_empresaOrigem, m_departamentoOrigem, m_nomeOrigem, m_numeroFaxOrigem;
    QString m_departamentoDestinatario, m_numeroFaxDestinatario, m_nomeDestinatario, m_empresaDestinatario;
};

} // namespace vexCom
