-- Server copy of the formula tables (MariaDB), kept by the maintenance members of cl_Formula.
-- Statements end with ";" at the end of a line.

CREATE TABLE vex_Cor_Diluicao (
  Diluicao_Codigo VARCHAR(10) NOT NULL PRIMARY KEY,
  Diluicao_descricao VARCHAR(50)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE vex_Cor_Nuances (
  Nuances_Codigo VARCHAR(10) NOT NULL PRIMARY KEY,
  Nuances_Descricao VARCHAR(50)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE vex_Cor_TipoVerniz (
  TipoVerniz_Id INT NOT NULL PRIMARY KEY,
  TipoVerniz_Descricao VARCHAR(50)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One row per formula line; a formula is the rows of one (Ral_Id, Sistema_Codigo,
-- tabelaOrigem_Codigo, Formula_Nuances, TipoVerniz_Id), its lines in Formula_Linha order.
-- An empty Formula_Nuances is the base colour.
CREATE TABLE vex_Cor_Formulas (
  Formula_Id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  Ral_Id VARCHAR(20) NOT NULL,
  Sistema_Codigo INT NOT NULL,
  tabelaOrigem_Codigo VARCHAR(20) NOT NULL,
  Formula_Nuances VARCHAR(10) NULL,
  Formula_Linha INT NOT NULL,
  Componentes_Id VARCHAR(20),
  Formula_Acumulado DECIMAL(19,4),
  Formula_Percentagem DECIMAL(19,4),
  Formula_Qtd DECIMAL(19,4),
  TipoVerniz_Id INT NOT NULL,
  Diluicao_Codigo VARCHAR(10) NOT NULL DEFAULT '0',
  KEY vex_Cor_Formulas_Chave (Ral_Id, Sistema_Codigo, tabelaOrigem_Codigo, Formula_Nuances, TipoVerniz_Id, Formula_Linha),
  CONSTRAINT vex_Cor_Formulas_Diluicao FOREIGN KEY (Diluicao_Codigo) REFERENCES vex_Cor_Diluicao (Diluicao_Codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The base colour (empty Nuances) and the nuances of each colour that has a formula.
CREATE VIEW vex_View_NuacesPorCorOrigemSistema AS
SELECT DISTINCT Formula_Nuances AS Nuances, CAST(Sistema_Codigo AS CHAR(11)) AS Sistema,
       tabelaOrigem_Codigo AS Origem, Ral_Id AS Cor
FROM vex_Cor_Formulas;

-- The dilution every new line gets.
INSERT INTO vex_Cor_Diluicao VALUES ('0', 'Sem diluição');
