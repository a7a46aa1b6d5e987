// Creation of the ERP stand-in's classes by name.
#include "Classes.h"
#include "BaseNext.h"
#include "Contabilidade.h"
#include "Descontos.h"
#include "Entidades.h"
#include <functional>
#include <utility>
#include <vector>

namespace SageApiNextPlus {

namespace {
using Factory = std::function<std::unique_ptr<NextObject>()>;
// Pairs a name with a function that makes a new T on each call; T must derive from NextObject for
// the pointer to convert.
template <class T> std::pair<QString, Factory> entry(const char* name)
{
    return {QString::fromLatin1(name), [] { return std::make_unique<T>(); }};
}
// Built on the first call and kept from then on, so it does not depend on the order in which
// static objects are initialised. A class left out of this list cannot be created by name.
const std::vector<std::pair<QString, Factory>>& factories()
{
    static const std::vector<std::pair<QString, Factory>> f{
        entry<BaseNext>("BaseNext"),
        entry<ParametrosAplicacao>("ParametrosAplicacao"),
        entry<Artigos>("Artigos"),
        entry<Clientes>("Clientes"),
        entry<Fornecedores>("Fornecedores"),
        entry<DocumentoComercial>("DocumentoComercial"),
        entry<DocumentosGcLin>("DocumentosGcLin"),
        entry<LotesLinha>("LotesLinha"),
        entry<DocumentoContabilistico>("DocumentoContabilistico"),
        entry<ExcepDescontosComissoes>("ExcepDescontosComissoes"),
        entry<DocumentoFinanceiro>("DocumentoFinanceiro"),
        entry<DocumentosCcLin>("DocumentosCcLin"),
        entry<NumSerieLinha>("NumSerieLinha"),
    };
    return f;
}
} // namespace

std::unique_ptr<NextObject> newObject(const QString& classPart)
{
    // The whole name must match apart from case: "basenext" creates a BaseNext,
    // "SageApiNextPlus.BaseNext" finds nothing, so callers strip the prefix first.
    for (const auto& [name, make] : factories())
        if (name.compare(classPart, Qt::CaseInsensitive) == 0) return make();
    return nullptr;
}

QStringList classNames()
{
    QStringList out;
    // Names come out in table order and with the table's spelling.
    for (const auto& [name, make] : factories()) out << name;
    return out;
}

} // namespace SageApiNextPlus
