-- Seed of the ERP stand-in: a small Portuguese paint company. Logins are not seeded: whoever
-- installs the database adds them with their own passwords.
-- Rows that tests rely on: C999 and F099 refuse accounting documents; SV001 keeps no stock;
-- PG001 has lot L2401 in A2 (50 in, 10 out); TB001 holds exactly 12 in A1; ORC moves no stock.

INSERT INTO EMPRESAS (CODIGO, NOME) VALUES ('MRV', 'Tintas Morvela, Lda.');

INSERT INTO PARAMETROS (EMPRESA, LIGACTB, MOEDANAC, REGIVANAC) VALUES ('MRV', -1, 'EUR', '1');

INSERT INTO TAXASIVA (CODIGO, DESCR, TAXA) VALUES
  (1, 'Taxa reduzida', 6), (2, 'Taxa intermédia', 13), (3, 'Taxa normal', 23), (4, 'Isento', 0);

INSERT INTO ARMAZENS (CODIGO, NOME) VALUES
  ('A1', 'Armazém principal'), ('A2', 'Matérias-primas'), ('A3', 'Produto acabado'), ('FAB', 'Fabrico');

INSERT INTO SECTORES (CODIGO, NOME) VALUES
  ('PROD', 'Produção'), ('LAB', 'Laboratório de cor'), ('LOG', 'Logística');

INSERT INTO TPDOC (CODIGO, DESCR, ENTIDADE, AREAG, MOVSTK, TIPOLOTE) VALUES
  ('FA', 'Fatura', 1, 1, -1, 'S'),
  ('GR', 'Guia de remessa', 1, 1, -1, 'S'),
  ('NC', 'Nota de crédito', 1, 1, 1, 'R'),
  ('ORC', 'Orçamento', 1, 1, 0, ''),
  ('ECL', 'Encomenda de cliente', 1, 1, 0, ''),
  ('GEF', 'Guia de entrada de fornecedor', 2, 2, 1, 'E'),
  ('VFA', 'Fatura de fornecedor', 2, 2, 1, 'E'),
  ('EPR', 'Entrada de produção', 3, 4, 1, 'E'),
  ('SCO', 'Saída de consumo', 3, 4, -1, 'S'),
  ('DSC', 'Devolução de saída de consumo', 3, 4, 1, 'R'),
  ('TRF', 'Transferência entre armazéns', 3, 4, 0, '');

INSERT INTO SERIES (TPDOC, SERIE, DESCR) VALUES
  ('FA', 1, 'Lisboa'), ('FA', 2, 'Porto'), ('GR', 1, ''), ('NC', 1, ''), ('ORC', 1, ''), ('ECL', 1, ''),
  ('GEF', 1, ''), ('VFA', 1, ''), ('EPR', 1, ''), ('SCO', 1, ''), ('DSC', 1, ''), ('TRF', 1, '');

INSERT INTO CLIENTES (CODIGO, NOME, MORADA, NCONTR, LOCAL_, CDPOST, REGIVA, MOEDA, VENDED, ZONAGE, PAIS, GRUPO, SEMCTB) VALUES
  ('C001', 'Drogaria Central, Lda.', 'Rua Direita, 12', '501234560', 'Braga', '4700-321', '1', 'EUR', 'V01', 'NORTE', 'PT', 'REV', 0),
  ('C002', 'Construções Ribeiro & Filhos, S.A.', 'Av. da Liberdade, 200', '502345678', 'Lisboa', '1250-146', '1', 'EUR', 'V02', 'SUL', 'PT', 'OBR', 0),
  ('C003', 'Pinturas Atlântico', 'Largo do Cais, 3', '503456789', 'Ponta Delgada', '9500-150', '2', 'EUR', 'V02', 'ACORES', 'PT', 'OBR', 0),
  ('C999', 'Consumidor final', '', '999999990', '', '', '1', 'EUR', '', '', 'PT', '', 1);

INSERT INTO FORNECEDORES (CODIGO, NOME, MORADA, NCONTR, LOCAL_, CDPOST, REGIVA, MOEDA, PAIS, SEMCTB) VALUES
  ('F001', 'Químicos do Norte, S.A.', 'Zona Industrial, lote 7', '504567890', 'Maia', '4470-000', '1', 'EUR', 'PT', 0),
  ('F002', 'Pigmentos Ibéricos, S.L.', 'Calle Mayor, 5', 'B12345678', 'Valência', '46001', '1', 'EUR', 'ES', 0),
  ('F099', 'Fornecedor ocasional', '', '', '', '', '1', 'EUR', 'PT', 1);

INSERT INTO ARTIGOS (CODIGO, NOME, ABREV, UNBASE, UNVND, UNCMP, TPBEM, IVA, GRUPO, FAMILI, SUBFAM, CTRSTO, PVPSIV, PVPCIV, ULTPMP, PCMSI, NUMERO) VALUES
  ('TB001', 'Tinta plástica branca mate 15 L', 'Branco mate 15L', 'UN', 'UN', 'UN', 1, 3, 'TINT', 'INT', 'MATE', 1, 45.9000, 56.4570, 28.4000, 28.4000, 1),
  ('TB002', 'Tinta acetinada branca 5 L', 'Acetinado 5L', 'UN', 'UN', 'UN', 1, 3, 'TINT', 'INT', 'ACET', 1, 24.5000, 30.1350, 14.7500, 14.7500, 2),
  ('BS001', 'Base incolor para afinação 4 L', 'Base 4L', 'UN', 'UN', 'UN', 1, 3, 'TINT', 'BASE', '', 1, 18.2000, 22.3860, 9.9000, 9.9000, 3),
  ('PG001', 'Pigmento amarelo óxido 1 L', 'Amarelo óxido', 'L', 'L', 'L', 2, 3, 'PIGM', 'OXID', '', 1, 12.8000, 15.7440, 6.3500, 6.3500, 4),
  ('PG002', 'Pigmento azul ftalocianina 1 L', 'Azul ftalo', 'L', 'L', 'L', 2, 3, 'PIGM', 'ORG', '', 1, 21.4000, 26.3220, 11.0500, 11.0500, 5),
  ('VR001', 'Verniz aquoso incolor 1 L', 'Verniz 1L', 'UN', 'UN', 'UN', 1, 2, 'VERN', 'AQUA', '', 1, 9.7500, 11.0175, 5.1000, 5.1000, 6),
  ('SV001', 'Serviço de afinação de cor', 'Afinação', 'UN', 'UN', 'UN', 3, 3, 'SERV', '', '', 0, 3.5000, 4.3050, 0, 0, 7);

INSERT INTO ARTARM (ARTIGO, ARMAZEM, EXISTENC) VALUES
  ('TB001', 'A1', 12), ('TB001', 'A3', 40), ('TB002', 'A1', 25), ('BS001', 'A1', 60),
  ('PG001', 'A2', 40), ('PG002', 'A2', 18.5), ('VR001', 'A1', 30);

INSERT INTO ARTLOT (ARTIGO, CODLOTE, ARMAZEM, DTAENTRA, DTVALID, QTDENT, QTDSID) VALUES
  ('PG001', 'L2401', 'A2', '2024-03-01', '2027-03-01', 50, 10),
  ('PG002', 'L2405', 'A2', '2024-05-14', '2027-05-14', 20, 1.5);

INSERT INTO ORDENSFABRICO (ORDEM_ID, NUMERO, ARTIGO, QUANT, ESTADO, DATAINI, SEQUENCIA, PRESEL) VALUES
  (1, 'OF24/001', 'TB001', 100, 1, '2024-06-03', 10, 1),
  (2, 'OF24/002', 'TB002', 50, 4, '2024-06-05', 20, 1),
  (3, 'OF24/003', 'VR001', 80, 5, '2024-07-01', 30, 1),
  (4, 'OF24/004', 'BS001', 30, 3, '2024-05-20', 40, 1),
  (5, 'OF24/005', 'TB001', 10, 1, '2024-08-12', 50, 0);

INSERT INTO DESCEXCEP (ID, ARTIGO, SUBFAM, FAMILIA, GRUPO, CLIENTE, GRPCLI, DESDE, ATE, QTDMIN, DESCONTOS) VALUES
  (1, '', '', '', 'TINT', '', 'REV', NULL, NULL, 0, '10'),
  (2, 'TB001', '', '', '', 'C001', '', '2024-01-01', '2030-12-31', 5, '10+5'),
  (3, '', '', '', 'PIGM', '', '', NULL, NULL, 0, '3');
