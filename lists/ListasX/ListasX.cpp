/*
 * Runs one pick from query to key. Both public calls go through mostrar, which fills a fresh
 * window and shows it until a non-blank key or Esc ends the loop, so connection, SQL and title
 * have to be set beforehand.
 */
#include "ListasX.h"
#include "frmNewListX.h"
#include "HoldingAdoObjects.h"
#include <memory>

namespace vex_listasX {

namespace {
const QString kTeclaEsc = QStringLiteral("teclaESC");
}

Listas::Listas(QObject* parent) : QObject(parent) {}
Listas::~Listas() = default;

void Listas::setLigacaoObject(QObject* connection) {
    m_ligacaoBD = ADODB::sharedOf<ADODB::Connection>(connection, QStringLiteral("vex_listasX"));
}

QString Listas::MostraLista() { return mostrar(true); }

QString Listas::newMostraLista() { return mostrar(false); }

QString Listas::mostrar(bool withEvent) {
    auto w = std::make_unique<frmNewList>();
    w->MotorBD = m_ligacaoBD;
    w->Questao = m_questaoSQL;
    w->setCaption(m_titulo.trimmed().isEmpty() ? QStringLiteral("Lista...") : m_titulo);
    w->extracao();
    if (!w->ExistemLinhas) return {};
    for (;;) {
        w->Mostrar();
        // Trimmed only for the tests below: the caller gets Chave with its blanks, so " X1 " stays
        // " X1 ".
        const QString key = w->Chave.trimmed();
        if (key.isEmpty()) continue;                 // a blank key does not count: show it again
        if (key == kTeclaEsc) {
            w->Chave.clear();
        } else if (withEvent) {
            QStringList buffer = w->Buffer;
            bool cancel = false;
            emit Selecionou(m_titulo, buffer, cancel);
        }
        break;
    }
    return w->Chave;
}

} // namespace vex_listasX
