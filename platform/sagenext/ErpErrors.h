#pragma once
// Refusal numbers of the ERP stand-in. An action that refuses answers the number and leaves it,
// with a Portuguese message naming the value, in UltimoErro/UltimaMensagem.
namespace SageApiNextPlus {

enum ErpError : long {
    // session (BaseNext.Iniciar)
    erpSemDefinicoes = 101,      // "Ficheiro de definições do ERP inexistente ou ilegível: ..."
    erpSemLigacao = 102,         // "Não foi possível ligar à base de dados do ERP: ..."
    erpLoginInvalido = 103,      // "Utilizador ou palavra-passe inválidos."
    erpEmpresaDesconhecida = 104, // "Empresa desconhecida: ..."
    erpSemSessao = 105,          // "Sessão do ERP não iniciada."
    erpSessaoDiferente = 106,    // "Já existe uma sessão do ERP iniciada na empresa ... pelo utilizador ..."

    // documents
    erpTipoDocDesconhecido = 201,   // "Tipo de documento desconhecido: ..."
    erpSerieDesconhecida = 202,     // "Série desconhecida: ..."
    erpTerceiroDesconhecido = 203,  // "Cliente desconhecido: ...", "Fornecedor ...", "Sector ..."
    erpArtigoDesconhecido = 204,    // "Artigo desconhecido: ..."
    erpArmazemDesconhecido = 205,   // "Armazém desconhecido: ..."
    erpLoteDesconhecido = 206,      // "Lote desconhecido: ..."
    erpDataInvalida = 207,          // "Data inválida: ..."
    erpNumeroEmUso = 208,           // "Já existe o documento ..."
    erpDocumentoInexistente = 209,  // "Documento inexistente: ..."
    erpLoteSemLinha = 210,          // "O lote ... não corresponde a nenhuma linha de artigo."
    erpLinhaInexistente = 211,      // "Linha inexistente: ..."
    erpTextoLongo = 212,            // "Texto demasiado longo: Campo (n caracteres, máximo m)", "... (linha n)"

    // master records
    erpRegistoExistente = 301,      // "Já existe o artigo ...", "... o cliente ...", "... o fornecedor ..."
    erpRegistoInexistente = 302,    // "Artigo inexistente: ...", ...
    erpCodigoObrigatorio = 303,     // "O código é obrigatório."
    erpNomeObrigatorio = 304,       // "O nome é obrigatório."
    erpTaxaIvaDesconhecida = 305,   // "Taxa de IVA desconhecida: ..."
    erpUnidadeObrigatoria = 306,    // "A unidade base é obrigatória."
    erpTextoLongoRegisto = 307,     // "Texto demasiado longo: Campo (n caracteres, máximo m)"

    // accounting
    erpSemDocumentoComercial = 401, // "Documento comercial não indicado."
    erpTerceiroSemContabilidade = 402, // "O terceiro ... não tem ligação à contabilidade."
    erpDocumentoNaoInserido = 403,  // "O documento comercial ainda não foi inserido."
};

} // namespace SageApiNextPlus
