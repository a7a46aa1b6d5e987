#pragma once
// The compact pick list: a caller hands over an open connection, an SQL text and a title, the
// user picks a row in a small modal window (mouse or Enter) or leaves with Esc, and the call
// gives back the text of the picked row's first field ("" after Esc or for a query without rows).
#include "ADODB.h"
#include <QObject>
#include <QStringList>

namespace vex_listasX {

class Listas : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* LigacaoBD READ ligacaoObject WRITE setLigacaoObject)
    Q_PROPERTY(QString QuestaoSQL READ QuestaoSQL WRITE setQuestaoSQL)
    Q_PROPERTY(QString Titulo_Lista READ Titulo_Lista WRITE setTitulo_Lista)
public:
    explicit Listas(QObject* parent = nullptr);
    ~Listas() override;

    ADODB::ConnectionPtr LigacaoBD() const { return m_ligacaoBD; }
    void setLigacaoBD(const ADODB::ConnectionPtr& connection) { m_ligacaoBD = connection; }
    QString QuestaoSQL() const { return m_questaoSQL; }
    void setQuestaoSQL(const QString& sql) { m_questaoSQL = sql; }
    QString Titulo_Lista() const { return m_titulo; }
    void setTitulo_Lista(const QString& title) { m_titulo = title; }

    // Shows the list until a row is picked or Esc is pressed; raises Selecionou for a pick.
    Q_INVOKABLE QString MostraLista();
    // The same, without the event.
    Q_INVOKABLE QString newMostraLista();

    QObject* ligacaoObject() const { return m_ligacaoBD.get(); }
    void setLigacaoObject(QObject* connection);

signals:
    // After a pick, once the window has closed. sNome is this object's Titulo_Lista itself;
    // sBuffer a copy of the picked row: element 0 empty, element k the text of field k.
    void Selecionou(QString& sNome, QStringList& sBuffer, bool& Cancel);

private:
    QString mostrar(bool withEvent);

    ADODB::ConnectionPtr m_ligacaoBD;
    QString m_questaoSQL;
    QString m_titulo;
};

} // namespace vex_listasX
