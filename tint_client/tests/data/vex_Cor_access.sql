-- The server copy of the formula tables in an "Access" file, for the tests that need no server.
CREATE TABLE vex_Cor_Diluicao (
  Diluicao_Codigo VARCHAR(10) NOT NULL PRIMARY KEY,
  Diluicao_descricao VARCHAR(50)
);
CREATE TABLE vex_Cor_Nuances (
  Nuances_Codigo VARCHAR(10) NOT NULL PRIMARY KEY,
  Nuances_Descricao VARCHAR(50)
);
CREATE TABLE vex_Cor_TipoVerniz (
  TipoVerniz_Id INTEGER NOT NULL PRIMARY KEY,
  TipoVerniz_Descricao VARCHAR(50)
);
CREATE TABLE vex_Cor_Formulas (
  Formula_Id COUNTER PRIMARY KEY,
  Ral_Id VARCHAR(20) NOT NULL,
  Sistema_Codigo INTEGER NOT NULL,
  tabelaOrigem_Codigo VARCHAR(20) NOT NULL,
  Formula_Nuances VARCHAR(10),
  Formula_Linha INTEGER NOT NULL,
  Componentes_Id VARCHAR(20),
  Formula_Acumulado CURRENCY,
  Formula_Percentagem CURRENCY,
  Formula_Qtd CURRENCY,
  TipoVerniz_Id INTEGER NOT NULL,
  Diluicao_Codigo VARCHAR(10) NOT NULL DEFAULT '0'
);
CREATE VIEW vex_View_NuacesPorCorOrigemSistema AS
SELECT DISTINCT Formula_Nuances AS Nuances, CStr(Sistema_Codigo) AS Sistema,
       tabelaOrigem_Codigo AS Origem, Ral_Id AS Cor
FROM vex_Cor_Formulas;
INSERT INTO vex_Cor_Diluicao VALUES ('0', 'Sem diluição');
