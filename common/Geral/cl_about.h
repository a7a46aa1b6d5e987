#pragma once
// The "about" window of client programs: fill in the texts and call MostraAbout.
#include <QObject>
#include <QString>

namespace vex_geral {

class cl_about : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Aplicacao READ Aplicacao WRITE setAplicacao)
    Q_PROPERTY(QString Versao READ Versao WRITE setVersao)
    Q_PROPERTY(QString Aviso READ Aviso WRITE setAviso)
    Q_PROPERTY(QString Descricao READ Descricao WRITE setDescricao)
    Q_PROPERTY(QString NomeDaAplicacao READ NomeDaAplicacao WRITE setNomeDaAplicacao)

public:
    explicit cl_about(QObject* parent = nullptr) : QObject(parent) {}

    QString Aplicacao() const { return m_aplicacao; }
    void setAplicacao(const QString& v) { m_aplicacao = v; }
    QString Versao() const { return m_versao; }
    void setVersao(const QString& v) { m_versao = v; }
    QString Aviso() const { return m_aviso; }
    void setAviso(const QString& v) { m_aviso = v; }
    QString Descricao() const { return m_descricao; }
    void setDescricao(const QString& v) { m_descricao = v; }
    QString NomeDaAplicacao() const { return m_nomeDaAplicacao; }
    void setNomeDaAplicacao(const QString& v) { m_nomeDaAplicacao = v; }

    // Opens a new window and returns at once; the window lives until the user closes it.
    Q_INVOKABLE void MostraAbout() const;

private:
    QString m_aplicacao, m_versao, m_aviso, m_descricao, m_nomeDaAplicacao;
};

} // namespace vex_geral
