-- A small server copy made from the sample formulas: five varnish types, nuances, dilutions,
-- a colour with only its base (6005) and one with nuances and no base (S 3005-G50Y).
INSERT INTO vex_Cor_TipoVerniz VALUES (3, 'Esmalte Brilhante');
INSERT INTO vex_Cor_TipoVerniz VALUES (0, 'Base Universal');
INSERT INTO vex_Cor_TipoVerniz VALUES (4, 'Poliuretano 2K');
INSERT INTO vex_Cor_TipoVerniz VALUES (1, 'Acrílico Mate');
INSERT INTO vex_Cor_TipoVerniz VALUES (2, 'Acrílico Acetinado');
INSERT INTO vex_Cor_Nuances VALUES ('25', 'Aclarado 25%');
INSERT INTO vex_Cor_Nuances VALUES ('50', 'Aclarado 50%');
INSERT INTO vex_Cor_Nuances VALUES ('ESC', 'Escurecido');
INSERT INTO vex_Cor_Nuances VALUES ('T10', 'Tom 10');
INSERT INTO vex_Cor_Diluicao VALUES ('D10', 'Diluído 10%');
INSERT INTO vex_Cor_Diluicao VALUES ('D20', 'Diluído 20%');
INSERT INTO vex_Cor_Formulas (Ral_Id, Sistema_Codigo, tabelaOrigem_Codigo, Formula_Nuances, Formula_Linha, Componentes_Id, Formula_Acumulado, Formula_Percentagem, Formula_Qtd, TipoVerniz_Id, Diluicao_Codigo) VALUES ('1015', 1, 'RAL', '', 1, 'MV-AM02', 12.5, 1.25, 12.5, 0, '0');
INSERT INTO vex_Cor_Formulas (Ral_Id, Sistema_Codigo, tabelaOrigem_Codigo, Formula_Nuances, Formula_Linha, Componentes_Id, Formula_Acumulado, Formula_Percentagem, Formula_Qtd, TipoVerniz_Id, Diluicao_Codigo) VALUES ('1015', 1, 'RAL', '', 2, 'MV-BR01', 52.5, 4, 40, 0, '0');
INSERT INTO vex_Cor_Formulas (Ral_Id, Sistema_Codigo, tabelaOrigem_Codigo, Formula_Nuances, Formula_Linha, Componentes_Id, Formula_Acumulado, Formula_Percentagem, Formula_Qtd, TipoVerniz_Id, Diluicao_Codigo) VALUES ('1015', 1, 'RAL', '', 3, 'BS-AQ01', 1000, 94.75, 947.5, 0, '0');
INSERT INTO vex_Cor_Formulas (Ral_Id, Sistema_Codigo, tabelaOrigem_Codigo, Formula_Nuances, Formula_Linha, Componentes_Id, Formula_Acumulado, Formula_Percentagem, Formula_Qtd, TipoVerniz_Id, Diluicao_Codigo) VALUES ('1015', 1, 'RAL', '', 1, 'MV-AM02', 13.5, 1.35, 13.5, 1, 'D10');
INSERT INTO vex_Cor_Formulas (Ral_Id, Sistema_Codigo, tabelaOrigem_Codigo, Formula_Nuances, Formula_Linha, Componentes_Id, Formula_Acumulado, Formula_Percentagem, Formula_Qtd, TipoVerniz_Id, Diluicao_Codigo) VALUES ('1015', 1, 'RAL', '', 2, 'BS-AQ02', 1000, 98.65, 986.5, 1, 'D10');
INSERT INTO vex_Cor_Formulas (Ral_Id, Sistema_Codigo, tabelaOrigem_Codigo, Formula_Nuances, Formula_Linha, Componentes_Id, Formula_Acumulado, Formula_Percentagem, Formula_Qtd, TipoVerniz_Id, Diluicao_Codigo) VALUES ('1015', 1, 'RAL', '25', 1, 'MV-AM02', 6.25, 0.625, 6.25, 0, 'D20');
INSERT INTO vex_Cor_Formulas (Ral_Id, Sistema_Codigo, tabelaOrigem_Codigo, Formula_Nuances, Formula_Linha, Componentes_Id, Formula_Acumulado, Formula_Percentagem, Formula_Qtd, TipoVerniz_Id, Diluicao_Codigo) VALUES ('1015', 1, 'RAL', '25', 2, 'BS-AQ01', 1000, 99.375, 993.75, 0, 'D20');
INSERT INTO vex_Cor_Formulas (Ral_Id, Sistema_Codigo, tabelaOrigem_Codigo, Formula_Nuances, Formula_Linha, Componentes_Id, Formula_Acumulado, Formula_Percentagem, Formula_Qtd, TipoVerniz_Id, Diluicao_Codigo) VALUES ('1015', 1, 'RAL', '50', 1, 'BS-AQ01', 1000, 100, 1000, 0, '0');
INSERT INTO vex_Cor_Formulas (Ral_Id, Sistema_Codigo, tabelaOrigem_Codigo, Formula_Nuances, Formula_Linha, Componentes_Id, Formula_Acumulado, Formula_Percentagem, Formula_Qtd, TipoVerniz_Id, Diluicao_Codigo) VALUES ('3000', 1, 'RAL', 'ESC', 1, 'MV-VM07', 62, 6.2, 62, 0, 'D10');
INSERT INTO vex_Cor_Formulas (Ral_Id, Sistema_Codigo, tabelaOrigem_Codigo, Formula_Nuances, Formula_Linha, Componentes_Id, Formula_Acumulado, Formula_Percentagem, Formula_Qtd, TipoVerniz_Id, Diluicao_Codigo) VALUES ('3000', 1, 'RAL', 'ESC', 2, 'BS-AQ01', 1000, 93.8, 938, 0, 'D10');
INSERT INTO vex_Cor_Formulas (Ral_Id, Sistema_Codigo, tabelaOrigem_Codigo, Formula_Nuances, Formula_Linha, Componentes_Id, Formula_Acumulado, Formula_Percentagem, Formula_Qtd, TipoVerniz_Id, Diluicao_Codigo) VALUES ('6005', 1, 'RAL', '', 1, 'MV-VD03', 80, 8, 80, 0, '0');
INSERT INTO vex_Cor_Formulas (Ral_Id, Sistema_Codigo, tabelaOrigem_Codigo, Formula_Nuances, Formula_Linha, Componentes_Id, Formula_Acumulado, Formula_Percentagem, Formula_Qtd, TipoVerniz_Id, Diluicao_Codigo) VALUES ('6005', 1, 'RAL', '', 2, 'BS-AQ01', 1000, 92, 920, 0, '0');
INSERT INTO vex_Cor_Formulas (Ral_Id, Sistema_Codigo, tabelaOrigem_Codigo, Formula_Nuances, Formula_Linha, Componentes_Id, Formula_Acumulado, Formula_Percentagem, Formula_Qtd, TipoVerniz_Id, Diluicao_Codigo) VALUES ('S 3005-G50Y', 1, 'NCS', 'T10', 1, 'BS-AQ01', 1000, 100, 1000, 2, '0');
INSERT INTO vex_Cor_Formulas (Ral_Id, Sistema_Codigo, tabelaOrigem_Codigo, Formula_Nuances, Formula_Linha, Componentes_Id, Formula_Acumulado, Formula_Percentagem, Formula_Qtd, TipoVerniz_Id, Diluicao_Codigo) VALUES ('S 3005-G50Y', 1, 'NCS', 'T20', 1, 'BS-AQ01', 1000, 100, 1000, 2, '0');
INSERT INTO vex_Cor_Formulas (Ral_Id, Sistema_Codigo, tabelaOrigem_Codigo, Formula_Nuances, Formula_Linha, Componentes_Id, Formula_Acumulado, Formula_Percentagem, Formula_Qtd, TipoVerniz_Id, Diluicao_Codigo) VALUES ('1015', 2, 'RAL', '', 1, 'IP-AM01', 1000, 100, 1000, 4, '0');
