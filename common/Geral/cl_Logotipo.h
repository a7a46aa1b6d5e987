#pragma once
// The company logo: EscolherLogoTipo lets the user pick a picture file and stores its bytes in
// vex_sistema (row Numero = 1, column Logotipo) through the caller's data-access object.
#include <QObject>
#include <memory>

namespace VeltrixDataAccess { class CDataAccess; }

namespace vex_geral {

class cl_Logotipo : public QObject {
    Q_OBJECT
public:
    explicit cl_Logotipo(QObject* parent = nullptr) : QObject(parent) {}

    // Shows the logo window modally over `Bd` (already connected); returns when it closes.
    void EscolherLogoTipo(std::shared_ptr<VeltrixDataAccess::CDataAccess>& Bd);
    // The same, by name: `Bd` a CDataAccess object (13 for another class).
    Q_INVOKABLE void EscolherLogoTipo(const std::shared_ptr<QObject>& Bd);
};

} // namespace vex_geral
