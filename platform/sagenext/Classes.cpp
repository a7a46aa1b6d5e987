// Creation of the ERP stand-in's classes by name.
#include "Classes.h"
#include "BaseNext.h"
#include "Contabilidade.h"
#include "Descontos.h"
#include "Entidades.h"
#include <functional>
#include <map>

namespace SageApiNextPlus {

namespace {
using Factory = std::function<std::shared_ptr<NextObject>()>;
const std::map<QString, Factory>& factories()
{
    static const std::map<QString, Factory> f{
        {QStringLiteral("basenext"), [] { return std::make_shared<BaseNext>(); }},
        {QStringLiteral("parametrosaplicacao"), [] { return std::make_shared<ParametrosAplicacao>(); }},
        {QStringLiteral("artigos"), [] { return std::make_shared<Artigos>(); }},
        {QStringLiteral("clientes"), [] { return std::make_shared<Clientes>(); }},
        {QStringLiteral("fornecedores"), [] { return std::make_shared<Fornecedores>(); }},
        {QStringLiteral("documentocomercial"), [] { return std::make_shared<DocumentoComercial>(); }},
        {QStringLiteral("documentosgclin"), [] { return std::make_shared<DocumentosGcLin>(); }},
        {QStringLiteral("loteslinha"), [] { return std::make_shared<LotesLinha>(); }},
        {QStringLiteral("documentocontabilistico"), [] { return std::make_shared<DocumentoContabilistico>(); }},
        {QStringLiteral("excepdescontoscomissoes"), [] { return std::make_shared<ExcepDescontosComissoes>(); }},
        {QStringLiteral("documentofinanceiro"), [] { return std::make_shared<DocumentoFinanceiro>(); }},
        {QStringLiteral("documentoscclin"), [] { return std::make_shared<DocumentosCcLin>(); }},
        {QStringLiteral("numserielinha"), [] { return std::make_shared<NumSerieLinha>(); }},
    };
    return f;
}
} // namespace

std::shared_ptr<NextObject> createObject(const QString& classPart)
{
    auto it = factories().find(classPart.toLower());
    return it == factories().end() ? nullptr : it->second();
}

QStringList classNames()
{
    QStringList out;
    for (const auto& [name, f] : factories()) out << f()->className();
    return out;
}

} // namespace SageApiNextPlus
