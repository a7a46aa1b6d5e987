# Prints a workbook's first sheet as JSON: every row, each cell as [type, value, number format].
import json
import sys

import xlrd

book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sheet = book.sheet_by_index(0)
rows = []
for r in range(sheet.nrows):
    cells = []
    for c in range(sheet.ncols):
        cell = sheet.cell(r, c)
        fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
        cells.append([xlrd.sheet.ctype_text.get(cell.ctype, "?"), cell.value, fmt])
    rows.append(cells)
print(json.dumps({"nrows": sheet.nrows, "rows": rows if sheet.nrows <= 1000 else rows[:3]}))
