#pragma once
// An engine that records what is asked of it, registered in place of the real one for a test: the
// runner reaches any engine by name only, so this one shows the exact calls of the printer
// output. Its report has no tables, areas or parameters.
#include "Registry.h"
#include <QObject>
#include <QStringList>

namespace Crystal3Teste {

// A collection without items.
class ColeccaoVazia : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
public:
    using QObject::QObject;
    int Count() const { return 0; }
};

class BaseGravada : public QObject {
    Q_OBJECT
public:
    explicit BaseGravada(QObject* pai) : QObject(pai), m_tabelas(new ColeccaoVazia(this)) {}
    Q_INVOKABLE QObject* Tables() const { return m_tabelas; }

private:
    ColeccaoVazia* m_tabelas;
};

class MapaGravado : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString ReportTitle MEMBER titulo)
    Q_PROPERTY(int PaperOrientation READ PaperOrientation WRITE setPaperOrientation)
    Q_PROPERTY(int PaperSize READ PaperSize WRITE setPaperSize)
    Q_PROPERTY(int PaperSource READ PaperSource WRITE setPaperSource)
    Q_PROPERTY(int BottomMargin READ BottomMargin WRITE setBottomMargin)
    Q_PROPERTY(int LeftMargin READ LeftMargin WRITE setLeftMargin)
    Q_PROPERTY(int RightMargin READ RightMargin WRITE setRightMargin)
    Q_PROPERTY(int TopMargin READ TopMargin WRITE setTopMargin)
public:
    MapaGravado();
    QString titulo = QStringLiteral("Gravado");
    int orientacao = 1, papel = 9, fonte = 7, margens[4] = {100, 200, 300, 400};
    QStringList chamadas;   // every call and every write, in order

    Q_INVOKABLE QObject* Database() const { return m_base; }
    Q_INVOKABLE QObject* Areas() const { return m_vazia; }
    Q_INVOKABLE QObject* ParameterFields() const { return m_vazia; }
    Q_INVOKABLE void PrintOut(bool prompt);
    Q_INVOKABLE void PrintOut(bool prompt, int copies, bool collated);
    Q_INVOKABLE void PrinterSetup();
    Q_INVOKABLE void SelectPrinter(const QString& driver, const QString& device, const QString& port);

    int PaperOrientation() const { return orientacao; }
    void setPaperOrientation(int v);
    int PaperSize() const { return papel; }
    void setPaperSize(int v);
    int PaperSource() const { return fonte; }
    void setPaperSource(int v);
    int BottomMargin() const { return margens[0]; }
    void setBottomMargin(int v);
    int LeftMargin() const { return margens[1]; }
    void setLeftMargin(int v);
    int RightMargin() const { return margens[2]; }
    void setRightMargin(int v);
    int TopMargin() const { return margens[3]; }
    void setTopMargin(int v);

private:
    BaseGravada* m_base;
    ColeccaoVazia* m_vazia;
};

class MotorGravado : public QObject {
    Q_OBJECT
public:
    // The report the next OpenReport gives (the test keeps it to read its calls).
    static std::shared_ptr<MapaGravado>& proximo();
    Q_INVOKABLE std::shared_ptr<QObject> OpenReport(const QString& ficheiro);
};

// Registers the recording engine under `nome` while it lives; the real engine comes back after.
class ComMotorGravado {
public:
    explicit ComMotorGravado(const QString& nome);
    ~ComMotorGravado();

private:
    QString m_nome;
};

} // namespace Crystal3Teste
