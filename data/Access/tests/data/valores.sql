INSERT INTO Clientes (Nome, Morada, DataRegisto, Saldo, Activo) VALUES ('Tintas Morvela', 'Rua do Cais, 12', #12/31/2011#, 125.5, True)

INSERT INTO Clientes (Nome, Pais) VALUES ('Drogaria Central', 'ES')
INSERT INTO Produtos (Codigo, Descricao, Stock) VALUES ('5601234567890', 'Tinta aquosa branca 15L', 40)
INSERT INTO Vendas (Cliente, Produto, Quantidade, Data) VALUES (1, '5601234567890', 2.5, #01/15/2012#)
