# Independent totals of sample formulas: exact decimal arithmetic over the rows of
# Dados.Morvela.sql, rounding (half-even, 4 places) where the program keeps money-typed values.
import sqlite3, sys
from decimal import Decimal as D, ROUND_HALF_EVEN, getcontext
getcontext().prec = 50
Q4 = D('0.0001')
r4 = lambda x: x.quantize(Q4, rounding=ROUND_HALF_EVEN)
db = sqlite3.connect(':memory:')
db.executescript(open(sys.argv[1], encoding='utf-8').read())

def rows(ral, sis, orig, nuance, verniz):
    return db.execute("""SELECT f.Formula_Percentagem, f.Formula_Acumulado, f.Formula_Qtd, c.Componentes_Densidade,
        c.Compoenentes_PrecoVenda FROM Formulas f LEFT JOIN TabelaComponentes c ON f.Componentes_Id = c.Componentes_Id
        WHERE f.Ral_Id=? AND f.Sistema_Codigo=? AND f.tabelaOrigem_Codigo=? AND f.Formula_Nuances=? AND f.TipoVerniz_Id=?
        ORDER BY f.Formula_Linha""", (ral, sis, orig, nuance, verniz)).fetchall()

def total(ral, sis, orig, nuance, verniz, litros, quantidade, diluida):
    L = [[D(repr(v)) for v in r] for r in rows(ral, sis, orig, nuance, verniz)]
    G = r4(D(quantidade) * 1000)
    if litros:
        g = ml = D(0)
        for p, acu, qtd, dens, preco in L:
            g = r4(g + qtd); ml = r4(ml + r4(qtd / dens))
        G = r4(G * r4(g / ml))
    F = D(333.33) / L[-2][1] if diluida else D(1)
    RG = RM = V = D(0); S = D(0)
    for i, (p, acu, qtd, dens, preco) in enumerate(L):
        if not diluida: gl = G * p / 100
        elif i < len(L) - 1: S += F * p; gl = G * F * p / 100
        else: gl = G * (100 - S) / 100
        vol = r4(gl / dens)
        RG = r4(RG + gl); RM = r4(RM + vol); V = r4(V + preco * vol / 1000)
    return RG, RM, r4(RG / RM), V

for c in [("TD-01", 1, "Tendências 2024", "", 0, False, "2.5", False),
          ("5010", 1, "RAL", "75", 0, True, "4", False),
          ("6005", 1, "RAL", "", 2, False, "0.75", False),
          ("TD-01", 1, "Tendências 2024", "", 0, False, "1", True),
          ("5010", 1, "RAL", "", 0, True, "1", True)]:
    RG, RM, dens, V = total(*c)
    print('{"%s", %d, "%s", "%s", %d, %s, "%s", %s, "%s", "%s", "%s", "%s"},' %
          (c[0], c[1], c[2], c[3], c[4], "Litros" if c[5] else "Quilos", c[6], "true" if c[7] else "false", RG, RM, dens, V))
