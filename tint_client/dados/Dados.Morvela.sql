-- Sample formula database of cliMorvela (Dados.Morvela).
-- Built into bin/dados/Dados.Morvela by the build; edit this file, not the database.

CREATE TABLE TabelaSistema (
  Sistema_Codigo INTEGER NOT NULL PRIMARY KEY,
  Sistema_Nome VARCHAR(50)
);
CREATE TABLE SistemaOrigens (
  Sistema_Codigo INTEGER NOT NULL,
  tabelaOrigem_Codigo VARCHAR(20) NOT NULL,
  PRIMARY KEY (Sistema_Codigo, tabelaOrigem_Codigo)
);
CREATE TABLE TabelaCor (
  LinhaId INTEGER NOT NULL PRIMARY KEY,
  Ral_Id VARCHAR(20) NOT NULL,
  Ral_Nome VARCHAR(50),
  Sistema_Codigo INTEGER NOT NULL,
  tabelaOrigem_Codigo VARCHAR(20) NOT NULL,
  UNIQUE (Ral_Id, Sistema_Codigo, tabelaOrigem_Codigo)
);
CREATE TABLE Nuances (
  Nuances_Codigo VARCHAR(10) NOT NULL PRIMARY KEY,
  Nuances_Descricao VARCHAR(50),
  Nuances_Id INTEGER
);
CREATE TABLE NuancesCorOrigenSistema (
  Sistema_Codigo INTEGER NOT NULL,
  TabelaOrigem_Codigo VARCHAR(20) NOT NULL,
  Ral_Id VARCHAR(20) NOT NULL,
  Formula_Nuances VARCHAR(10) NOT NULL
);
CREATE TABLE TipoVerniz (
  TipoVerniz_Id INTEGER NOT NULL PRIMARY KEY,
  TipoVerniz_Descricao VARCHAR(50)
);
CREATE TABLE TabelaComponentes (
  Componentes_Id VARCHAR(20) NOT NULL PRIMARY KEY,
  Componentes_Nome VARCHAR(50),
  Componentes_Densidade DOUBLE,
  Compoenentes_PrecoVenda DOUBLE
);
CREATE TABLE Formulas (
  Ral_Id VARCHAR(20) NOT NULL,
  Sistema_Codigo INTEGER NOT NULL,
  tabelaOrigem_Codigo VARCHAR(20) NOT NULL,
  Formula_Nuances VARCHAR(10) NOT NULL,
  TipoVerniz_Id INTEGER NOT NULL,
  Formula_Linha INTEGER NOT NULL,
  Componentes_Id VARCHAR(20),
  Formula_Percentagem DOUBLE,
  Formula_Acumulado DOUBLE,
  Formula_Qtd DOUBLE,
  PRIMARY KEY (Ral_Id, Sistema_Codigo, tabelaOrigem_Codigo, Formula_Nuances, TipoVerniz_Id, Formula_Linha)
);
CREATE INDEX Formulas_Componente ON Formulas (Componentes_Id);

INSERT INTO TabelaSistema VALUES (1, 'Decorativo Base Água');
INSERT INTO TabelaSistema VALUES (2, 'Industrial Poliuretano');
INSERT INTO TabelaSistema VALUES (3, 'Fachadas Siloxano');
INSERT INTO TabelaSistema VALUES (4, 'Esmaltes Sintéticos');

INSERT INTO SistemaOrigens VALUES (1, 'NCS');
INSERT INTO SistemaOrigens VALUES (1, 'RAL');
INSERT INTO SistemaOrigens VALUES (1, 'Tendências 2024');
INSERT INTO SistemaOrigens VALUES (2, 'RAL');
INSERT INTO SistemaOrigens VALUES (3, 'Fachadas');
INSERT INTO SistemaOrigens VALUES (3, 'RAL');
INSERT INTO SistemaOrigens VALUES (4, 'Madeiras');
INSERT INTO SistemaOrigens VALUES (4, 'RAL');

INSERT INTO TabelaCor VALUES (1, '1015', 'Marfim Claro', 1, 'RAL');
INSERT INTO TabelaCor VALUES (2, '3000', 'Vermelho Fogo', 1, 'RAL');
INSERT INTO TabelaCor VALUES (3, '5010', 'Azul Genciana', 1, 'RAL');
INSERT INTO TabelaCor VALUES (4, '6005', 'Verde Musgo', 1, 'RAL');
INSERT INTO TabelaCor VALUES (5, '7035', 'Cinzento Claro', 1, 'RAL');
INSERT INTO TabelaCor VALUES (6, '9010', 'Branco Puro', 1, 'RAL');
INSERT INTO TabelaCor VALUES (7, 'S 0502-Y', 'Branco Quebrado', 1, 'NCS');
INSERT INTO TabelaCor VALUES (8, 'S 1020-Y10R', 'Areia do Algarve', 1, 'NCS');
INSERT INTO TabelaCor VALUES (9, 'S 2030-B', 'Azul Atlântico', 1, 'NCS');
INSERT INTO TabelaCor VALUES (10, 'S 3005-G50Y', 'Verde Oliveira', 1, 'NCS');
INSERT INTO TabelaCor VALUES (11, 'TD-01', 'Terracota Alentejo', 1, 'Tendências 2024');
INSERT INTO TabelaCor VALUES (12, 'TD-02', 'Azul Azulejo', 1, 'Tendências 2024');
INSERT INTO TabelaCor VALUES (13, 'TD-03', 'Cal de Monsaraz', 1, 'Tendências 2024');
INSERT INTO TabelaCor VALUES (14, '1021', 'Amarelo Colza', 2, 'RAL');
INSERT INTO TabelaCor VALUES (15, '3020', 'Vermelho Tráfego', 2, 'RAL');
INSERT INTO TabelaCor VALUES (16, '5015', 'Azul Céu', 2, 'RAL');
INSERT INTO TabelaCor VALUES (17, '7016', 'Cinzento Antracite', 2, 'RAL');
INSERT INTO TabelaCor VALUES (18, '9005', 'Preto Profundo', 2, 'RAL');
INSERT INTO TabelaCor VALUES (19, 'FC-10', 'Ocre Fachada', 3, 'Fachadas');
INSERT INTO TabelaCor VALUES (20, 'FC-20', 'Rosa Velho', 3, 'Fachadas');
INSERT INTO TabelaCor VALUES (21, '1013', 'Branco Pérola', 3, 'RAL');
INSERT INTO TabelaCor VALUES (22, '8017', 'Castanho Chocolate', 4, 'RAL');
INSERT INTO TabelaCor VALUES (23, '6029', 'Verde Menta', 4, 'RAL');
INSERT INTO TabelaCor VALUES (24, 'MD-01', 'Nogueira', 4, 'Madeiras');
INSERT INTO TabelaCor VALUES (25, 'MD-02', 'Carvalho Claro', 4, 'Madeiras');

INSERT INTO Nuances VALUES ('25', 'Aclarado 25%', 1);
INSERT INTO Nuances VALUES ('50', 'Aclarado 50%', 2);
INSERT INTO Nuances VALUES ('75', 'Aclarado 75%', 3);
INSERT INTO Nuances VALUES ('ESC', 'Escurecido', 4);

-- An empty Formula_Nuances is the base colour; 'X9', 'T10' and 'T20' have no row in Nuances.
INSERT INTO NuancesCorOrigenSistema VALUES (1, 'RAL', '1015', '');
INSERT INTO NuancesCorOrigenSistema VALUES (1, 'RAL', '1015', '25');
INSERT INTO NuancesCorOrigenSistema VALUES (1, 'RAL', '1015', '50');
INSERT INTO NuancesCorOrigenSistema VALUES (1, 'RAL', '3000', '');
INSERT INTO NuancesCorOrigenSistema VALUES (1, 'RAL', '3000', 'ESC');
INSERT INTO NuancesCorOrigenSistema VALUES (1, 'RAL', '5010', '');
INSERT INTO NuancesCorOrigenSistema VALUES (1, 'RAL', '5010', '25');
INSERT INTO NuancesCorOrigenSistema VALUES (1, 'RAL', '5010', '50');
INSERT INTO NuancesCorOrigenSistema VALUES (1, 'RAL', '5010', '75');
INSERT INTO NuancesCorOrigenSistema VALUES (1, 'RAL', '6005', '');
INSERT INTO NuancesCorOrigenSistema VALUES (1, 'RAL', '7035', '');
INSERT INTO NuancesCorOrigenSistema VALUES (1, 'RAL', '7035', 'X9');
INSERT INTO NuancesCorOrigenSistema VALUES (1, 'RAL', '9010', '');
INSERT INTO NuancesCorOrigenSistema VALUES (1, 'NCS', 'S 0502-Y', '');
INSERT INTO NuancesCorOrigenSistema VALUES (1, 'NCS', 'S 1020-Y10R', '');
INSERT INTO NuancesCorOrigenSistema VALUES (1, 'NCS', 'S 1020-Y10R', '50');
INSERT INTO NuancesCorOrigenSistema VALUES (1, 'NCS', 'S 2030-B', '');
INSERT INTO NuancesCorOrigenSistema VALUES (1, 'NCS', 'S 2030-B', '25');
INSERT INTO NuancesCorOrigenSistema VALUES (1, 'NCS', 'S 3005-G50Y', 'T10');
INSERT INTO NuancesCorOrigenSistema VALUES (1, 'NCS', 'S 3005-G50Y', 'T20');
INSERT INTO NuancesCorOrigenSistema VALUES (1, 'Tendências 2024', 'TD-01', '');
INSERT INTO NuancesCorOrigenSistema VALUES (1, 'Tendências 2024', 'TD-02', '');
INSERT INTO NuancesCorOrigenSistema VALUES (2, 'RAL', '1021', '');
INSERT INTO NuancesCorOrigenSistema VALUES (2, 'RAL', '3020', '');
INSERT INTO NuancesCorOrigenSistema VALUES (2, 'RAL', '5015', '');
INSERT INTO NuancesCorOrigenSistema VALUES (2, 'RAL', '7016', '');
INSERT INTO NuancesCorOrigenSistema VALUES (2, 'RAL', '7016', '25');
INSERT INTO NuancesCorOrigenSistema VALUES (2, 'RAL', '9005', '');
INSERT INTO NuancesCorOrigenSistema VALUES (3, 'Fachadas', 'FC-10', '');
INSERT INTO NuancesCorOrigenSistema VALUES (3, 'Fachadas', 'FC-20', '');
INSERT INTO NuancesCorOrigenSistema VALUES (3, 'RAL', '1013', '');
INSERT INTO NuancesCorOrigenSistema VALUES (4, 'RAL', '8017', '');
INSERT INTO NuancesCorOrigenSistema VALUES (4, 'RAL', '6029', '');
INSERT INTO NuancesCorOrigenSistema VALUES (4, 'Madeiras', 'MD-01', '');
INSERT INTO NuancesCorOrigenSistema VALUES (4, 'Madeiras', 'MD-02', '');

INSERT INTO TipoVerniz VALUES (0, 'Base Universal');
INSERT INTO TipoVerniz VALUES (1, 'Acrílico Mate');
INSERT INTO TipoVerniz VALUES (2, 'Acrílico Acetinado');
INSERT INTO TipoVerniz VALUES (3, 'Esmalte Brilhante');
INSERT INTO TipoVerniz VALUES (4, 'Poliuretano 2K');

-- Density in g/ml, sale price per litre in euros.
INSERT INTO TabelaComponentes VALUES ('MV-BR01', 'Pasta Branco Titânio', 1.85, 24.9);
INSERT INTO TabelaComponentes VALUES ('MV-AM02', 'Pasta Amarelo Óxido', 1.72, 31.5);
INSERT INTO TabelaComponentes VALUES ('MV-AM05', 'Pasta Amarelo Limão Orgânico', 1.21, 58.75);
INSERT INTO TabelaComponentes VALUES ('MV-LR03', 'Pasta Laranja Orgânico', 1.24, 64.2);
INSERT INTO TabelaComponentes VALUES ('MV-VM04', 'Pasta Vermelho Óxido', 1.95, 29.8);
INSERT INTO TabelaComponentes VALUES ('MV-VM07', 'Pasta Vermelho Rubi Orgânico', 1.18, 72.4);
INSERT INTO TabelaComponentes VALUES ('MV-MG06', 'Pasta Magenta', 1.16, 69.9);
INSERT INTO TabelaComponentes VALUES ('MV-AZ08', 'Pasta Azul Ftalocianina', 1.19, 54.3);
INSERT INTO TabelaComponentes VALUES ('MV-VD09', 'Pasta Verde Ftalocianina', 1.23, 52.1);
INSERT INTO TabelaComponentes VALUES ('MV-PR10', 'Pasta Preto Carbono', 1.14, 38.6);
INSERT INTO TabelaComponentes VALUES ('MV-CS11', 'Pasta Castanho Óxido', 1.88, 30.25);
INSERT INTO TabelaComponentes VALUES ('BS-AQ01', 'Base Aquosa Branca P', 1.42, 9.85);
INSERT INTO TabelaComponentes VALUES ('BS-AQ02', 'Base Aquosa Média D', 1.31, 10.4);
INSERT INTO TabelaComponentes VALUES ('BS-PU01', 'Base Poliuretano Transparente', 1.06, 16.9);
INSERT INTO TabelaComponentes VALUES ('BS-SX01', 'Base Siloxano Fachada', 1.55, 11.75);
INSERT INTO TabelaComponentes VALUES ('BS-SN01', 'Base Esmalte Sintético', 1.12, 13.6);

-- Formula lines: grams of a 1000 g batch, running grams and share in percent; the base comes last.
-- Not every colour has a formula for every binder of its system.
INSERT INTO Formulas VALUES ('1015', 1, 'RAL', '', 0, 1, 'MV-AM02', 1.25, 12.5, 12.5);
INSERT INTO Formulas VALUES ('1015', 1, 'RAL', '', 0, 2, 'MV-BR01', 4, 52.5, 40);
INSERT INTO Formulas VALUES ('1015', 1, 'RAL', '', 0, 3, 'MV-CS11', 0.125, 53.75, 1.25);
INSERT INTO Formulas VALUES ('1015', 1, 'RAL', '', 0, 4, 'BS-AQ01', 94.625, 1000, 946.25);
INSERT INTO Formulas VALUES ('1015', 1, 'RAL', '', 1, 1, 'MV-AM02', 1.35, 13.5, 13.5);
INSERT INTO Formulas VALUES ('1015', 1, 'RAL', '', 1, 2, 'MV-BR01', 4.32, 56.7, 43.2);
INSERT INTO Formulas VALUES ('1015', 1, 'RAL', '', 1, 3, 'MV-CS11', 0.135, 58.05, 1.35);
INSERT INTO Formulas VALUES ('1015', 1, 'RAL', '', 1, 4, 'BS-AQ01', 94.195, 1000, 941.95);
INSERT INTO Formulas VALUES ('1015', 1, 'RAL', '', 2, 1, 'MV-AM02', 1.2, 12, 12);
INSERT INTO Formulas VALUES ('1015', 1, 'RAL', '', 2, 2, 'MV-BR01', 3.84, 50.4, 38.4);
INSERT INTO Formulas VALUES ('1015', 1, 'RAL', '', 2, 3, 'MV-CS11', 0.12, 51.6, 1.2);
INSERT INTO Formulas VALUES ('1015', 1, 'RAL', '', 2, 4, 'BS-AQ01', 94.84, 1000, 948.4);
INSERT INTO Formulas VALUES ('3000', 1, 'RAL', '', 0, 1, 'MV-VM07', 6.2, 62, 62);
INSERT INTO Formulas VALUES ('3000', 1, 'RAL', '', 0, 2, 'MV-VM04', 3.15, 93.5, 31.5);
INSERT INTO Formulas VALUES ('3000', 1, 'RAL', '', 0, 3, 'MV-AM05', 1.4, 107.5, 14);
INSERT INTO Formulas VALUES ('3000', 1, 'RAL', '', 0, 4, 'MV-PR10', 0.25, 110, 2.5);
INSERT INTO Formulas VALUES ('3000', 1, 'RAL', '', 0, 5, 'BS-AQ01', 89, 1000, 890);
INSERT INTO Formulas VALUES ('3000', 1, 'RAL', '', 1, 1, 'MV-VM07', 6.696, 66.96, 66.96);
INSERT INTO Formulas VALUES ('3000', 1, 'RAL', '', 1, 2, 'MV-VM04', 3.402, 100.98, 34.02);
INSERT INTO Formulas VALUES ('3000', 1, 'RAL', '', 1, 3, 'MV-AM05', 1.512, 116.1, 15.12);
INSERT INTO Formulas VALUES ('3000', 1, 'RAL', '', 1, 4, 'MV-PR10', 0.27, 118.8, 2.7);
INSERT INTO Formulas VALUES ('3000', 1, 'RAL', '', 1, 5, 'BS-AQ01', 88.12, 1000, 881.2);
INSERT INTO Formulas VALUES ('3000', 1, 'RAL', '', 2, 1, 'MV-VM07', 5.952, 59.52, 59.52);
INSERT INTO Formulas VALUES ('3000', 1, 'RAL', '', 2, 2, 'MV-VM04', 3.024, 89.76, 30.24);
INSERT INTO Formulas VALUES ('3000', 1, 'RAL', '', 2, 3, 'MV-AM05', 1.344, 103.2, 13.44);
INSERT INTO Formulas VALUES ('3000', 1, 'RAL', '', 2, 4, 'MV-PR10', 0.24, 105.6, 2.4);
INSERT INTO Formulas VALUES ('3000', 1, 'RAL', '', 2, 5, 'BS-AQ01', 89.44, 1000, 894.4);
INSERT INTO Formulas VALUES ('5010', 1, 'RAL', '', 0, 1, 'MV-AZ08', 4.8, 48, 48);
INSERT INTO Formulas VALUES ('5010', 1, 'RAL', '', 0, 2, 'MV-PR10', 0.64, 54.4, 6.4);
INSERT INTO Formulas VALUES ('5010', 1, 'RAL', '', 0, 3, 'MV-MG06', 0.36, 58, 3.6);
INSERT INTO Formulas VALUES ('5010', 1, 'RAL', '', 0, 4, 'MV-BR01', 1, 68, 10);
INSERT INTO Formulas VALUES ('5010', 1, 'RAL', '', 0, 5, 'BS-AQ01', 93.2, 1000, 932);
INSERT INTO Formulas VALUES ('5010', 1, 'RAL', '', 1, 1, 'MV-AZ08', 5.184, 51.84, 51.84);
INSERT INTO Formulas VALUES ('5010', 1, 'RAL', '', 1, 2, 'MV-PR10', 0.691, 58.75, 6.91);
INSERT INTO Formulas VALUES ('5010', 1, 'RAL', '', 1, 3, 'MV-MG06', 0.389, 62.64, 3.89);
INSERT INTO Formulas VALUES ('5010', 1, 'RAL', '', 1, 4, 'MV-BR01', 1.08, 73.44, 10.8);
INSERT INTO Formulas VALUES ('5010', 1, 'RAL', '', 1, 5, 'BS-AQ01', 92.656, 1000, 926.56);
INSERT INTO Formulas VALUES ('6005', 1, 'RAL', '', 0, 1, 'MV-VD09', 3.5, 35, 35);
INSERT INTO Formulas VALUES ('6005', 1, 'RAL', '', 0, 2, 'MV-PR10', 1.42, 49.2, 14.2);
INSERT INTO Formulas VALUES ('6005', 1, 'RAL', '', 0, 3, 'MV-AM02', 1.83, 67.5, 18.3);
INSERT INTO Formulas VALUES ('6005', 1, 'RAL', '', 0, 4, 'MV-AZ08', 0.45, 72, 4.5);
INSERT INTO Formulas VALUES ('6005', 1, 'RAL', '', 0, 5, 'MV-CS11', 0.2, 74, 2);
INSERT INTO Formulas VALUES ('6005', 1, 'RAL', '', 0, 6, 'BS-AQ01', 92.6, 1000, 926);
INSERT INTO Formulas VALUES ('6005', 1, 'RAL', '', 1, 1, 'MV-VD09', 3.78, 37.8, 37.8);
INSERT INTO Formulas VALUES ('6005', 1, 'RAL', '', 1, 2, 'MV-PR10', 1.534, 53.14, 15.34);
INSERT INTO Formulas VALUES ('6005', 1, 'RAL', '', 1, 3, 'MV-AM02', 1.976, 72.9, 19.76);
INSERT INTO Formulas VALUES ('6005', 1, 'RAL', '', 1, 4, 'MV-AZ08', 0.486, 77.76, 4.86);
INSERT INTO Formulas VALUES ('6005', 1, 'RAL', '', 1, 5, 'MV-CS11', 0.216, 79.92, 2.16);
INSERT INTO Formulas VALUES ('6005', 1, 'RAL', '', 1, 6, 'BS-AQ01', 92.008, 1000, 920.08);
INSERT INTO Formulas VALUES ('6005', 1, 'RAL', '', 2, 1, 'MV-VD09', 3.36, 33.6, 33.6);
INSERT INTO Formulas VALUES ('6005', 1, 'RAL', '', 2, 2, 'MV-PR10', 1.363, 47.23, 13.63);
INSERT INTO Formulas VALUES ('6005', 1, 'RAL', '', 2, 3, 'MV-AM02', 1.757, 64.8, 17.57);
INSERT INTO Formulas VALUES ('6005', 1, 'RAL', '', 2, 4, 'MV-AZ08', 0.432, 69.12, 4.32);
INSERT INTO Formulas VALUES ('6005', 1, 'RAL', '', 2, 5, 'MV-CS11', 0.192, 71.04, 1.92);
INSERT INTO Formulas VALUES ('6005', 1, 'RAL', '', 2, 6, 'BS-AQ01', 92.896, 1000, 928.96);
INSERT INTO Formulas VALUES ('7035', 1, 'RAL', '', 0, 1, 'MV-BR01', 5.5, 55, 55);
INSERT INTO Formulas VALUES ('7035', 1, 'RAL', '', 0, 2, 'MV-PR10', 0.33, 58.3, 3.3);
INSERT INTO Formulas VALUES ('7035', 1, 'RAL', '', 0, 3, 'MV-AM02', 0.09, 59.2, 0.9);
INSERT INTO Formulas VALUES ('7035', 1, 'RAL', '', 0, 4, 'BS-AQ01', 94.08, 1000, 940.8);
INSERT INTO Formulas VALUES ('7035', 1, 'RAL', '', 1, 1, 'MV-BR01', 5.94, 59.4, 59.4);
INSERT INTO Formulas VALUES ('7035', 1, 'RAL', '', 1, 2, 'MV-PR10', 0.356, 62.96, 3.56);
INSERT INTO Formulas VALUES ('7035', 1, 'RAL', '', 1, 3, 'MV-AM02', 0.097, 63.93, 0.97);
INSERT INTO Formulas VALUES ('7035', 1, 'RAL', '', 1, 4, 'BS-AQ01', 93.607, 1000, 936.07);
INSERT INTO Formulas VALUES ('7035', 1, 'RAL', '', 2, 1, 'MV-BR01', 5.28, 52.8, 52.8);
INSERT INTO Formulas VALUES ('7035', 1, 'RAL', '', 2, 2, 'MV-PR10', 0.317, 55.97, 3.17);
INSERT INTO Formulas VALUES ('7035', 1, 'RAL', '', 2, 3, 'MV-AM02', 0.086, 56.83, 0.86);
INSERT INTO Formulas VALUES ('7035', 1, 'RAL', '', 2, 4, 'BS-AQ01', 94.317, 1000, 943.17);
INSERT INTO Formulas VALUES ('9010', 1, 'RAL', '', 0, 1, 'MV-BR01', 3.8, 38, 38);
INSERT INTO Formulas VALUES ('9010', 1, 'RAL', '', 0, 2, 'BS-AQ01', 96.2, 1000, 962);
INSERT INTO Formulas VALUES ('9010', 1, 'RAL', '', 1, 1, 'MV-BR01', 4.104, 41.04, 41.04);
INSERT INTO Formulas VALUES ('9010', 1, 'RAL', '', 1, 2, 'BS-AQ01', 95.896, 1000, 958.96);
INSERT INTO Formulas VALUES ('9010', 1, 'RAL', '', 2, 1, 'MV-BR01', 3.648, 36.48, 36.48);
INSERT INTO Formulas VALUES ('9010', 1, 'RAL', '', 2, 2, 'BS-AQ01', 96.352, 1000, 963.52);
INSERT INTO Formulas VALUES ('S 0502-Y', 1, 'NCS', '', 0, 1, 'MV-AM02', 0.215, 2.15, 2.15);
INSERT INTO Formulas VALUES ('S 0502-Y', 1, 'NCS', '', 0, 2, 'MV-BR01', 4.5, 47.15, 45);
INSERT INTO Formulas VALUES ('S 0502-Y', 1, 'NCS', '', 0, 3, 'BS-AQ01', 95.285, 1000, 952.85);
INSERT INTO Formulas VALUES ('S 0502-Y', 1, 'NCS', '', 1, 1, 'MV-AM02', 0.232, 2.32, 2.32);
INSERT INTO Formulas VALUES ('S 0502-Y', 1, 'NCS', '', 1, 2, 'MV-BR01', 4.86, 50.92, 48.6);
INSERT INTO Formulas VALUES ('S 0502-Y', 1, 'NCS', '', 1, 3, 'BS-AQ01', 94.908, 1000, 949.08);
INSERT INTO Formulas VALUES ('S 0502-Y', 1, 'NCS', '', 2, 1, 'MV-AM02', 0.206, 2.06, 2.06);
INSERT INTO Formulas VALUES ('S 0502-Y', 1, 'NCS', '', 2, 2, 'MV-BR01', 4.32, 45.26, 43.2);
INSERT INTO Formulas VALUES ('S 0502-Y', 1, 'NCS', '', 2, 3, 'BS-AQ01', 95.474, 1000, 954.74);
INSERT INTO Formulas VALUES ('S 1020-Y10R', 1, 'NCS', '', 0, 1, 'MV-AM02', 1.64, 16.4, 16.4);
INSERT INTO Formulas VALUES ('S 1020-Y10R', 1, 'NCS', '', 0, 2, 'MV-VM04', 0.18, 18.2, 1.8);
INSERT INTO Formulas VALUES ('S 1020-Y10R', 1, 'NCS', '', 0, 3, 'MV-CS11', 0.32, 21.4, 3.2);
INSERT INTO Formulas VALUES ('S 1020-Y10R', 1, 'NCS', '', 0, 4, 'MV-BR01', 3, 51.4, 30);
INSERT INTO Formulas VALUES ('S 1020-Y10R', 1, 'NCS', '', 0, 5, 'BS-AQ01', 94.86, 1000, 948.6);
INSERT INTO Formulas VALUES ('S 1020-Y10R', 1, 'NCS', '', 1, 1, 'MV-AM02', 1.771, 17.71, 17.71);
INSERT INTO Formulas VALUES ('S 1020-Y10R', 1, 'NCS', '', 1, 2, 'MV-VM04', 0.194, 19.65, 1.94);
INSERT INTO Formulas VALUES ('S 1020-Y10R', 1, 'NCS', '', 1, 3, 'MV-CS11', 0.346, 23.11, 3.46);
INSERT INTO Formulas VALUES ('S 1020-Y10R', 1, 'NCS', '', 1, 4, 'MV-BR01', 3.24, 55.51, 32.4);
INSERT INTO Formulas VALUES ('S 1020-Y10R', 1, 'NCS', '', 1, 5, 'BS-AQ01', 94.449, 1000, 944.49);
INSERT INTO Formulas VALUES ('S 1020-Y10R', 1, 'NCS', '', 2, 1, 'MV-AM02', 1.574, 15.74, 15.74);
INSERT INTO Formulas VALUES ('S 1020-Y10R', 1, 'NCS', '', 2, 2, 'MV-VM04', 0.173, 17.47, 1.73);
INSERT INTO Formulas VALUES ('S 1020-Y10R', 1, 'NCS', '', 2, 3, 'MV-CS11', 0.307, 20.54, 3.07);
INSERT INTO Formulas VALUES ('S 1020-Y10R', 1, 'NCS', '', 2, 4, 'MV-BR01', 2.88, 49.34, 28.8);
INSERT INTO Formulas VALUES ('S 1020-Y10R', 1, 'NCS', '', 2, 5, 'BS-AQ01', 95.066, 1000, 950.66);
INSERT INTO Formulas VALUES ('S 2030-B', 1, 'NCS', '', 0, 1, 'MV-AZ08', 2.15, 21.5, 21.5);
INSERT INTO Formulas VALUES ('S 2030-B', 1, 'NCS', '', 0, 2, 'MV-PR10', 0.21, 23.6, 2.1);
INSERT INTO Formulas VALUES ('S 2030-B', 1, 'NCS', '', 0, 3, 'MV-VD09', 0.14, 25, 1.4);
INSERT INTO Formulas VALUES ('S 2030-B', 1, 'NCS', '', 0, 4, 'MV-BR01', 2.5, 50, 25);
INSERT INTO Formulas VALUES ('S 2030-B', 1, 'NCS', '', 0, 5, 'BS-AQ01', 95, 1000, 950);
INSERT INTO Formulas VALUES ('S 2030-B', 1, 'NCS', '', 1, 1, 'MV-AZ08', 2.322, 23.22, 23.22);
INSERT INTO Formulas VALUES ('S 2030-B', 1, 'NCS', '', 1, 2, 'MV-PR10', 0.227, 25.49, 2.27);
INSERT INTO Formulas VALUES ('S 2030-B', 1, 'NCS', '', 1, 3, 'MV-VD09', 0.151, 27, 1.51);
INSERT INTO Formulas VALUES ('S 2030-B', 1, 'NCS', '', 1, 4, 'MV-BR01', 2.7, 54, 27);
INSERT INTO Formulas VALUES ('S 2030-B', 1, 'NCS', '', 1, 5, 'BS-AQ01', 94.6, 1000, 946);
INSERT INTO Formulas VALUES ('S 2030-B', 1, 'NCS', '', 2, 1, 'MV-AZ08', 2.064, 20.64, 20.64);
INSERT INTO Formulas VALUES ('S 2030-B', 1, 'NCS', '', 2, 2, 'MV-PR10', 0.202, 22.66, 2.02);
INSERT INTO Formulas VALUES ('S 2030-B', 1, 'NCS', '', 2, 3, 'MV-VD09', 0.134, 24, 1.34);
INSERT INTO Formulas VALUES ('S 2030-B', 1, 'NCS', '', 2, 4, 'MV-BR01', 2.4, 48, 24);
INSERT INTO Formulas VALUES ('S 2030-B', 1, 'NCS', '', 2, 5, 'BS-AQ01', 95.2, 1000, 952);
INSERT INTO Formulas VALUES ('TD-01', 1, 'Tendências 2024', '', 0, 1, 'MV-VM04', 4.4, 44, 44);
INSERT INTO Formulas VALUES ('TD-01', 1, 'Tendências 2024', '', 0, 2, 'MV-AM02', 2.25, 66.5, 22.5);
INSERT INTO Formulas VALUES ('TD-01', 1, 'Tendências 2024', '', 0, 3, 'MV-LR03', 1.2, 78.5, 12);
INSERT INTO Formulas VALUES ('TD-01', 1, 'Tendências 2024', '', 0, 4, 'MV-CS11', 0.95, 88, 9.5);
INSERT INTO Formulas VALUES ('TD-01', 1, 'Tendências 2024', '', 0, 5, 'MV-PR10', 0.15, 89.5, 1.5);
INSERT INTO Formulas VALUES ('TD-01', 1, 'Tendências 2024', '', 0, 6, 'MV-BR01', 0.6, 95.5, 6);
INSERT INTO Formulas VALUES ('TD-01', 1, 'Tendências 2024', '', 0, 7, 'MV-VM07', 0.3, 98.5, 3);
INSERT INTO Formulas VALUES ('TD-01', 1, 'Tendências 2024', '', 0, 8, 'BS-AQ01', 90.15, 1000, 901.5);
INSERT INTO Formulas VALUES ('TD-01', 1, 'Tendências 2024', '', 1, 1, 'MV-VM04', 4.752, 47.52, 47.52);
INSERT INTO Formulas VALUES ('TD-01', 1, 'Tendências 2024', '', 1, 2, 'MV-AM02', 2.43, 71.82, 24.3);
INSERT INTO Formulas VALUES ('TD-01', 1, 'Tendências 2024', '', 1, 3, 'MV-LR03', 1.296, 84.78, 12.96);
INSERT INTO Formulas VALUES ('TD-01', 1, 'Tendências 2024', '', 1, 4, 'MV-CS11', 1.026, 95.04, 10.26);
INSERT INTO Formulas VALUES ('TD-01', 1, 'Tendências 2024', '', 1, 5, 'MV-PR10', 0.162, 96.66, 1.62);
INSERT INTO Formulas VALUES ('TD-01', 1, 'Tendências 2024', '', 1, 6, 'MV-BR01', 0.648, 103.14, 6.48);
INSERT INTO Formulas VALUES ('TD-01', 1, 'Tendências 2024', '', 1, 7, 'MV-VM07', 0.324, 106.38, 3.24);
INSERT INTO Formulas VALUES ('TD-01', 1, 'Tendências 2024', '', 1, 8, 'BS-AQ01', 89.362, 1000, 893.62);
INSERT INTO Formulas VALUES ('TD-01', 1, 'Tendências 2024', '', 2, 1, 'MV-VM04', 4.224, 42.24, 42.24);
INSERT INTO Formulas VALUES ('TD-01', 1, 'Tendências 2024', '', 2, 2, 'MV-AM02', 2.16, 63.84, 21.6);
INSERT INTO Formulas VALUES ('TD-01', 1, 'Tendências 2024', '', 2, 3, 'MV-LR03', 1.152, 75.36, 11.52);
INSERT INTO Formulas VALUES ('TD-01', 1, 'Tendências 2024', '', 2, 4, 'MV-CS11', 0.912, 84.48, 9.12);
INSERT INTO Formulas VALUES ('TD-01', 1, 'Tendências 2024', '', 2, 5, 'MV-PR10', 0.144, 85.92, 1.44);
INSERT INTO Formulas VALUES ('TD-01', 1, 'Tendências 2024', '', 2, 6, 'MV-BR01', 0.576, 91.68, 5.76);
INSERT INTO Formulas VALUES ('TD-01', 1, 'Tendências 2024', '', 2, 7, 'MV-VM07', 0.288, 94.56, 2.88);
INSERT INTO Formulas VALUES ('TD-01', 1, 'Tendências 2024', '', 2, 8, 'BS-AQ01', 90.544, 1000, 905.44);
INSERT INTO Formulas VALUES ('TD-02', 1, 'Tendências 2024', '', 0, 1, 'MV-AZ08', 5.25, 52.5, 52.5);
INSERT INTO Formulas VALUES ('TD-02', 1, 'Tendências 2024', '', 0, 2, 'MV-MG06', 0.42, 56.7, 4.2);
INSERT INTO Formulas VALUES ('TD-02', 1, 'Tendências 2024', '', 0, 3, 'MV-PR10', 0.31, 59.8, 3.1);
INSERT INTO Formulas VALUES ('TD-02', 1, 'Tendências 2024', '', 0, 4, 'MV-VD09', 0.24, 62.2, 2.4);
INSERT INTO Formulas VALUES ('TD-02', 1, 'Tendências 2024', '', 0, 5, 'MV-BR01', 1.5, 77.2, 15);
INSERT INTO Formulas VALUES ('TD-02', 1, 'Tendências 2024', '', 0, 6, 'MV-VM07', 0.08, 78, 0.8);
INSERT INTO Formulas VALUES ('TD-02', 1, 'Tendências 2024', '', 0, 7, 'MV-AM05', 0.06, 78.6, 0.6);
INSERT INTO Formulas VALUES ('TD-02', 1, 'Tendências 2024', '', 0, 8, 'BS-AQ01', 92.14, 1000, 921.4);
INSERT INTO Formulas VALUES ('TD-02', 1, 'Tendências 2024', '', 2, 1, 'MV-AZ08', 5.04, 50.4, 50.4);
INSERT INTO Formulas VALUES ('TD-02', 1, 'Tendências 2024', '', 2, 2, 'MV-MG06', 0.403, 54.43, 4.03);
INSERT INTO Formulas VALUES ('TD-02', 1, 'Tendências 2024', '', 2, 3, 'MV-PR10', 0.298, 57.41, 2.98);
INSERT INTO Formulas VALUES ('TD-02', 1, 'Tendências 2024', '', 2, 4, 'MV-VD09', 0.23, 59.71, 2.3);
INSERT INTO Formulas VALUES ('TD-02', 1, 'Tendências 2024', '', 2, 5, 'MV-BR01', 1.44, 74.11, 14.4);
INSERT INTO Formulas VALUES ('TD-02', 1, 'Tendências 2024', '', 2, 6, 'MV-VM07', 0.077, 74.88, 0.77);
INSERT INTO Formulas VALUES ('TD-02', 1, 'Tendências 2024', '', 2, 7, 'MV-AM05', 0.058, 75.46, 0.58);
INSERT INTO Formulas VALUES ('TD-02', 1, 'Tendências 2024', '', 2, 8, 'BS-AQ01', 92.454, 1000, 924.54);
INSERT INTO Formulas VALUES ('TD-03', 1, 'Tendências 2024', '', 0, 1, 'BS-AQ01', 100, 1000, 1000);
INSERT INTO Formulas VALUES ('TD-03', 1, 'Tendências 2024', '', 1, 1, 'BS-AQ01', 100, 1000, 1000);
INSERT INTO Formulas VALUES ('TD-03', 1, 'Tendências 2024', '', 2, 1, 'BS-AQ01', 100, 1000, 1000);
INSERT INTO Formulas VALUES ('1021', 2, 'RAL', '', 0, 1, 'MV-AM05', 8.8, 88, 88);
INSERT INTO Formulas VALUES ('1021', 2, 'RAL', '', 0, 2, 'MV-LR03', 1.45, 102.5, 14.5);
INSERT INTO Formulas VALUES ('1021', 2, 'RAL', '', 0, 3, 'MV-BR01', 2, 122.5, 20);
INSERT INTO Formulas VALUES ('1021', 2, 'RAL', '', 0, 4, 'BS-PU01', 87.75, 1000, 877.5);
INSERT INTO Formulas VALUES ('1021', 2, 'RAL', '', 4, 1, 'MV-AM05', 9.68, 96.8, 96.8);
INSERT INTO Formulas VALUES ('1021', 2, 'RAL', '', 4, 2, 'MV-LR03', 1.595, 112.75, 15.95);
INSERT INTO Formulas VALUES ('1021', 2, 'RAL', '', 4, 3, 'MV-BR01', 2.2, 134.75, 22);
INSERT INTO Formulas VALUES ('1021', 2, 'RAL', '', 4, 4, 'BS-PU01', 86.525, 1000, 865.25);
INSERT INTO Formulas VALUES ('3020', 2, 'RAL', '', 0, 1, 'MV-VM07', 9.5, 95, 95);
INSERT INTO Formulas VALUES ('3020', 2, 'RAL', '', 0, 2, 'MV-VM04', 1.8, 113, 18);
INSERT INTO Formulas VALUES ('3020', 2, 'RAL', '', 0, 3, 'MV-LR03', 0.9, 122, 9);
INSERT INTO Formulas VALUES ('3020', 2, 'RAL', '', 0, 4, 'BS-PU01', 87.8, 1000, 878);
INSERT INTO Formulas VALUES ('3020', 2, 'RAL', '', 4, 1, 'MV-VM07', 10.45, 104.5, 104.5);
INSERT INTO Formulas VALUES ('3020', 2, 'RAL', '', 4, 2, 'MV-VM04', 1.98, 124.3, 19.8);
INSERT INTO Formulas VALUES ('3020', 2, 'RAL', '', 4, 3, 'MV-LR03', 0.99, 134.2, 9.9);
INSERT INTO Formulas VALUES ('3020', 2, 'RAL', '', 4, 4, 'BS-PU01', 86.58, 1000, 865.8);
INSERT INTO Formulas VALUES ('5015', 2, 'RAL', '', 0, 1, 'MV-AZ08', 4.1, 41, 41);
INSERT INTO Formulas VALUES ('5015', 2, 'RAL', '', 0, 2, 'MV-BR01', 3.6, 77, 36);
INSERT INTO Formulas VALUES ('5015', 2, 'RAL', '', 0, 3, 'MV-VD09', 0.22, 79.2, 2.2);
INSERT INTO Formulas VALUES ('5015', 2, 'RAL', '', 0, 4, 'BS-PU01', 92.08, 1000, 920.8);
INSERT INTO Formulas VALUES ('5015', 2, 'RAL', '', 4, 1, 'MV-AZ08', 4.51, 45.1, 45.1);
INSERT INTO Formulas VALUES ('5015', 2, 'RAL', '', 4, 2, 'MV-BR01', 3.96, 84.7, 39.6);
INSERT INTO Formulas VALUES ('5015', 2, 'RAL', '', 4, 3, 'MV-VD09', 0.242, 87.12, 2.42);
INSERT INTO Formulas VALUES ('5015', 2, 'RAL', '', 4, 4, 'BS-PU01', 91.288, 1000, 912.88);
INSERT INTO Formulas VALUES ('7016', 2, 'RAL', '', 0, 1, 'MV-PR10', 2.8, 28, 28);
INSERT INTO Formulas VALUES ('7016', 2, 'RAL', '', 0, 2, 'MV-BR01', 1.2, 40, 12);
INSERT INTO Formulas VALUES ('7016', 2, 'RAL', '', 0, 3, 'MV-AZ08', 0.41, 44.1, 4.1);
INSERT INTO Formulas VALUES ('7016', 2, 'RAL', '', 0, 4, 'MV-AM02', 0.26, 46.7, 2.6);
INSERT INTO Formulas VALUES ('7016', 2, 'RAL', '', 0, 5, 'BS-PU01', 95.33, 1000, 953.3);
INSERT INTO Formulas VALUES ('7016', 2, 'RAL', '', 4, 1, 'MV-PR10', 3.08, 30.8, 30.8);
INSERT INTO Formulas VALUES ('7016', 2, 'RAL', '', 4, 2, 'MV-BR01', 1.32, 44, 13.2);
INSERT INTO Formulas VALUES ('7016', 2, 'RAL', '', 4, 3, 'MV-AZ08', 0.451, 48.51, 4.51);
INSERT INTO Formulas VALUES ('7016', 2, 'RAL', '', 4, 4, 'MV-AM02', 0.286, 51.37, 2.86);
INSERT INTO Formulas VALUES ('7016', 2, 'RAL', '', 4, 5, 'BS-PU01', 94.863, 1000, 948.63);
INSERT INTO Formulas VALUES ('9005', 2, 'RAL', '', 0, 1, 'MV-PR10', 7.4, 74, 74);
INSERT INTO Formulas VALUES ('9005', 2, 'RAL', '', 0, 2, 'MV-AZ08', 0.15, 75.5, 1.5);
INSERT INTO Formulas VALUES ('9005', 2, 'RAL', '', 0, 3, 'BS-PU01', 92.45, 1000, 924.5);
INSERT INTO Formulas VALUES ('FC-10', 3, 'Fachadas', '', 0, 1, 'MV-AM02', 3.4, 34, 34);
INSERT INTO Formulas VALUES ('FC-10', 3, 'Fachadas', '', 0, 2, 'MV-CS11', 0.75, 41.5, 7.5);
INSERT INTO Formulas VALUES ('FC-10', 3, 'Fachadas', '', 0, 3, 'MV-VM04', 0.24, 43.9, 2.4);
INSERT INTO Formulas VALUES ('FC-10', 3, 'Fachadas', '', 0, 4, 'BS-SX01', 95.61, 1000, 956.1);
INSERT INTO Formulas VALUES ('FC-10', 3, 'Fachadas', '', 1, 1, 'MV-AM02', 3.672, 36.72, 36.72);
INSERT INTO Formulas VALUES ('FC-10', 3, 'Fachadas', '', 1, 2, 'MV-CS11', 0.81, 44.82, 8.1);
INSERT INTO Formulas VALUES ('FC-10', 3, 'Fachadas', '', 1, 3, 'MV-VM04', 0.259, 47.41, 2.59);
INSERT INTO Formulas VALUES ('FC-10', 3, 'Fachadas', '', 1, 4, 'BS-SX01', 95.259, 1000, 952.59);
INSERT INTO Formulas VALUES ('FC-20', 3, 'Fachadas', '', 0, 1, 'MV-VM04', 1.2, 12, 12);
INSERT INTO Formulas VALUES ('FC-20', 3, 'Fachadas', '', 0, 2, 'MV-BR01', 2.8, 40, 28);
INSERT INTO Formulas VALUES ('FC-20', 3, 'Fachadas', '', 0, 3, 'MV-MG06', 0.28, 42.8, 2.8);
INSERT INTO Formulas VALUES ('FC-20', 3, 'Fachadas', '', 0, 4, 'BS-SX01', 95.72, 1000, 957.2);
INSERT INTO Formulas VALUES ('FC-20', 3, 'Fachadas', '', 1, 1, 'MV-VM04', 1.296, 12.96, 12.96);
INSERT INTO Formulas VALUES ('FC-20', 3, 'Fachadas', '', 1, 2, 'MV-BR01', 3.024, 43.2, 30.24);
INSERT INTO Formulas VALUES ('FC-20', 3, 'Fachadas', '', 1, 3, 'MV-MG06', 0.302, 46.22, 3.02);
INSERT INTO Formulas VALUES ('FC-20', 3, 'Fachadas', '', 1, 4, 'BS-SX01', 95.378, 1000, 953.78);
INSERT INTO Formulas VALUES ('1013', 3, 'RAL', '', 0, 1, 'MV-BR01', 4.2, 42, 42);
INSERT INTO Formulas VALUES ('1013', 3, 'RAL', '', 0, 2, 'MV-AM02', 0.16, 43.6, 1.6);
INSERT INTO Formulas VALUES ('1013', 3, 'RAL', '', 0, 3, 'MV-CS11', 0.035, 43.95, 0.35);
INSERT INTO Formulas VALUES ('1013', 3, 'RAL', '', 0, 4, 'BS-SX01', 95.605, 1000, 956.05);
INSERT INTO Formulas VALUES ('1013', 3, 'RAL', '', 1, 1, 'MV-BR01', 4.536, 45.36, 45.36);
INSERT INTO Formulas VALUES ('1013', 3, 'RAL', '', 1, 2, 'MV-AM02', 0.173, 47.09, 1.73);
INSERT INTO Formulas VALUES ('1013', 3, 'RAL', '', 1, 3, 'MV-CS11', 0.038, 47.47, 0.38);
INSERT INTO Formulas VALUES ('1013', 3, 'RAL', '', 1, 4, 'BS-SX01', 95.253, 1000, 952.53);
INSERT INTO Formulas VALUES ('8017', 4, 'RAL', '', 0, 1, 'MV-CS11', 5.8, 58, 58);
INSERT INTO Formulas VALUES ('8017', 4, 'RAL', '', 0, 2, 'MV-PR10', 1.6, 74, 16);
INSERT INTO Formulas VALUES ('8017', 4, 'RAL', '', 0, 3, 'MV-VM04', 1.15, 85.5, 11.5);
INSERT INTO Formulas VALUES ('8017', 4, 'RAL', '', 0, 4, 'MV-AM02', 0.4, 89.5, 4);
INSERT INTO Formulas VALUES ('8017', 4, 'RAL', '', 0, 5, 'BS-SN01', 91.05, 1000, 910.5);
INSERT INTO Formulas VALUES ('8017', 4, 'RAL', '', 3, 1, 'MV-CS11', 6.09, 60.9, 60.9);
INSERT INTO Formulas VALUES ('8017', 4, 'RAL', '', 3, 2, 'MV-PR10', 1.68, 77.7, 16.8);
INSERT INTO Formulas VALUES ('8017', 4, 'RAL', '', 3, 3, 'MV-VM04', 1.208, 89.78, 12.08);
INSERT INTO Formulas VALUES ('8017', 4, 'RAL', '', 3, 4, 'MV-AM02', 0.42, 93.98, 4.2);
INSERT INTO Formulas VALUES ('8017', 4, 'RAL', '', 3, 5, 'BS-SN01', 90.602, 1000, 906.02);
INSERT INTO Formulas VALUES ('6029', 4, 'RAL', '', 0, 1, 'MV-VD09', 3.9, 39, 39);
INSERT INTO Formulas VALUES ('6029', 4, 'RAL', '', 0, 2, 'MV-AM05', 1.25, 51.5, 12.5);
INSERT INTO Formulas VALUES ('6029', 4, 'RAL', '', 0, 3, 'MV-BR01', 0.8, 59.5, 8);
INSERT INTO Formulas VALUES ('6029', 4, 'RAL', '', 0, 4, 'BS-SN01', 94.05, 1000, 940.5);
INSERT INTO Formulas VALUES ('6029', 4, 'RAL', '', 3, 1, 'MV-VD09', 4.095, 40.95, 40.95);
INSERT INTO Formulas VALUES ('6029', 4, 'RAL', '', 3, 2, 'MV-AM05', 1.312, 54.07, 13.12);
INSERT INTO Formulas VALUES ('6029', 4, 'RAL', '', 3, 3, 'MV-BR01', 0.84, 62.47, 8.4);
INSERT INTO Formulas VALUES ('6029', 4, 'RAL', '', 3, 4, 'BS-SN01', 93.753, 1000, 937.53);
INSERT INTO Formulas VALUES ('MD-01', 4, 'Madeiras', '', 0, 1, 'MV-CS11', 4.2, 42, 42);
INSERT INTO Formulas VALUES ('MD-01', 4, 'Madeiras', '', 0, 2, 'MV-PR10', 0.65, 48.5, 6.5);
INSERT INTO Formulas VALUES ('MD-01', 4, 'Madeiras', '', 0, 3, 'MV-VM04', 0.72, 55.7, 7.2);
INSERT INTO Formulas VALUES ('MD-01', 4, 'Madeiras', '', 0, 4, 'MV-AM02', 0.5, 60.7, 5);
INSERT INTO Formulas VALUES ('MD-01', 4, 'Madeiras', '', 0, 5, 'BS-SN01', 93.93, 1000, 939.3);
INSERT INTO Formulas VALUES ('MD-01', 4, 'Madeiras', '', 3, 1, 'MV-CS11', 4.41, 44.1, 44.1);
INSERT INTO Formulas VALUES ('MD-01', 4, 'Madeiras', '', 3, 2, 'MV-PR10', 0.683, 50.93, 6.83);
INSERT INTO Formulas VALUES ('MD-01', 4, 'Madeiras', '', 3, 3, 'MV-VM04', 0.756, 58.49, 7.56);
INSERT INTO Formulas VALUES ('MD-01', 4, 'Madeiras', '', 3, 4, 'MV-AM02', 0.525, 63.74, 5.25);
INSERT INTO Formulas VALUES ('MD-01', 4, 'Madeiras', '', 3, 5, 'BS-SN01', 93.626, 1000, 936.26);
INSERT INTO Formulas VALUES ('MD-02', 4, 'Madeiras', '', 0, 1, 'MV-AM02', 2.1, 21, 21);
INSERT INTO Formulas VALUES ('MD-02', 4, 'Madeiras', '', 0, 2, 'MV-CS11', 1.1, 32, 11);
INSERT INTO Formulas VALUES ('MD-02', 4, 'Madeiras', '', 0, 3, 'MV-BR01', 0.45, 36.5, 4.5);
INSERT INTO Formulas VALUES ('MD-02', 4, 'Madeiras', '', 0, 4, 'BS-SN01', 96.35, 1000, 963.5);
INSERT INTO Formulas VALUES ('MD-02', 4, 'Madeiras', '', 3, 1, 'MV-AM02', 2.205, 22.05, 22.05);
INSERT INTO Formulas VALUES ('MD-02', 4, 'Madeiras', '', 3, 2, 'MV-CS11', 1.155, 33.6, 11.55);
INSERT INTO Formulas VALUES ('MD-02', 4, 'Madeiras', '', 3, 3, 'MV-BR01', 0.473, 38.33, 4.73);
INSERT INTO Formulas VALUES ('MD-02', 4, 'Madeiras', '', 3, 4, 'BS-SN01', 96.167, 1000, 961.67);
INSERT INTO Formulas VALUES ('5010', 1, 'RAL', '75', 0, 1, 'MV-AZ08', 1.2, 12, 12);
INSERT INTO Formulas VALUES ('5010', 1, 'RAL', '75', 0, 2, 'MV-PR10', 0.16, 13.6, 1.6);
INSERT INTO Formulas VALUES ('5010', 1, 'RAL', '75', 0, 3, 'MV-MG06', 0.09, 14.5, 0.9);
INSERT INTO Formulas VALUES ('5010', 1, 'RAL', '75', 0, 4, 'MV-BR01', 4, 54.5, 40);
INSERT INTO Formulas VALUES ('5010', 1, 'RAL', '75', 0, 5, 'BS-AQ01', 94.55, 1000, 945.5);
