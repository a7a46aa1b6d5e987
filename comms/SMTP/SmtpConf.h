#pragma once
// The library's settings class: shows the SMTP settings window (frmConfMail) for the settings
// file `ficheiroIni`, owned by `JanelaPai`. Configuracao returns at once; each call opens a window
// of its own, which lives until the user closes it.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace vex_SMTP {

class SmtpConf : public QObject {
    Q_OBJECT
    Q_CLASSINFO("ProgId", "vex_SMTP.SmtpConf")
    Q_PROPERTY(QObject* JanelaPai READ JanelaPai WRITE setJanelaPai)
    Q_PROPERTY(QString ficheiroIni READ ficheiroIni WRITE setFicheiroIni)
public:
    Q_INVOKABLE explicit SmtpConf(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE void Configuracao();

    // The owner window; an object that is no window counts as none.
    QObject* JanelaPai() const { return m_janelaPai.data(); }
    void setJanelaPai(QObject* w) { m_janelaPai = qobject_cast<QWidget*>(w); }
    QString ficheiroIni() const { return m_ficheiroIni; }
    void setFicheiroIni(const QString& v) { m_ficheiroIni = v; }

private:
    QPointer<QWidget> m_janelaPai;
    QString m_ficheiroIni;
};

} // namespace vex_SMTP
