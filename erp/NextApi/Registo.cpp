// The library's public classes, created by their registered names ("VeltrixNextApi.<class>").
#include "BAL_Next.h"
#include "DocPendentes.h"
#include "LogErrosApi.h"
#include "Lotes.h"
#include "NxDocComercial.h"
#include "Registry.h"

namespace VeltrixNextApi {
namespace {

const Registry::Registration registosVeltrixNextApi[] = {
    {QStringLiteral("VeltrixNextApi.BAL_Next"), [] { return static_cast<QObject*>(new BAL_Next); }},
    {QStringLiteral("VeltrixNextApi.LogErrosApi"), [] { return static_cast<QObject*>(new LogErrosApi); }},
    {QStringLiteral("VeltrixNextApi.cDocLotes"), [] { return static_cast<QObject*>(new cDocLotes); }},
    {QStringLiteral("VeltrixNextApi.cLote"), [] { return static_cast<QObject*>(new cLote); }},
    {QStringLiteral("VeltrixNextApi.colLotes"), [] { return static_cast<QObject*>(new colLotes); }},
    {QStringLiteral("VeltrixNextApi.cDocPendente"), [] { return static_cast<QObject*>(new cDocPendente); }},
    {QStringLiteral("VeltrixNextApi.coDoclPendentes"), [] { return static_cast<QObject*>(new coDoclPendentes); }},
    {QStringLiteral("VeltrixNextApi.NxDocComercial"), [] { return static_cast<QObject*>(new NxDocComercial); }},
};

} // namespace
} // namespace VeltrixNextApi
