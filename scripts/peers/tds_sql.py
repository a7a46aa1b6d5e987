"""The T-SQL the suite sends, taken apart and put into SQLite's dialect, for the TDS test server.
Tokens keep their text; a batch splits into statements at ";" and "GO" lines (and after the
one-line SET/USE/DECLARE/WAITFOR/PRINT statements); identifiers in [brackets] become "quoted"."""
import re
import zlib

_TOKEN = re.compile(r"""
    (?P<ws>\s+)
  | (?P<comment>--[^\n]*|/\*.*?\*/)
  | (?P<nstr>[Nn]'(?:[^']|'')*')
  | (?P<str>'(?:[^']|'')*')
  | (?P<brk>\[(?:[^\]]|\]\])*\])
  | (?P<dq>"(?:[^"]|"")*")
  | (?P<num>(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)
  | (?P<var>@@?[A-Za-z_0-9#$]+)
  | (?P<word>[A-Za-z_#][A-Za-z_0-9#$]*)
  | (?P<op><>|!=|<=|>=|\|\||::|.)
""", re.S | re.X)


class Tok:
    __slots__ = ("kind", "text")

    def __init__(self, kind, text):
        self.kind, self.text = kind, text

    @property
    def up(self):
        return self.text.upper() if self.kind == "word" else self.text

    def __repr__(self):
        return "%s:%s" % (self.kind, self.text)


class SqlError(Exception):
    def __init__(self, number, message, cls=16, state=1):
        super().__init__(message)
        self.number, self.message, self.cls, self.state = number, message, cls, state


def tokenize(sql):
    out = []
    pos = 0
    n = len(sql)
    while pos < n:
        m = _TOKEN.match(sql, pos)
        if not m:
            break
        kind = m.lastgroup
        if kind == "comment" and sql.startswith("/*", pos) and not m.group().endswith("*/"):
            raise SqlError(113, "Missing end comment mark '*/'.")
        out.append(Tok(kind, m.group()))
        pos = m.end()
    for t in out:
        if t.kind in ("str", "nstr", "brk", "dq"):
            closing = {"str": "'", "nstr": "'", "brk": "]", "dq": '"'}[t.kind]
            if len(t.text) < 2 or not t.text.endswith(closing):
                raise SqlError(105, "Unclosed quotation mark after the character string '%s'." % t.text[:40])
    return out


def unquote(t):
    """The value of a string token or the name of an identifier token."""
    if t.kind == "str":
        return t.text[1:-1].replace("''", "'")
    if t.kind == "nstr":
        return t.text[2:-1].replace("''", "'")
    if t.kind == "brk":
        return t.text[1:-1].replace("]]", "]")
    if t.kind == "dq":
        return t.text[1:-1].replace('""', '"')
    return t.text


def sig(tokens):
    return [t for t in tokens if t.kind not in ("ws", "comment")]


_ONE_LINERS = {"SET", "USE", "DECLARE", "WAITFOR", "PRINT"}
_STARTERS = {"SELECT", "INSERT", "UPDATE", "DELETE", "EXEC", "EXECUTE", "SET", "DECLARE", "WAITFOR", "USE", "PRINT",
             "CREATE", "DROP", "ALTER", "BACKUP", "RESTORE", "BEGIN", "COMMIT", "ROLLBACK", "IF", "SAVE", "TRUNCATE",
             "RETURN"}


def split_batch(sql):
    """Statements of a batch as token lists (comments dropped): batches end at "GO" lines, statements
    at ";" or where T-SQL lets the next one begin (IF ... [ELSE ...] and BEGIN ... END kept whole)."""
    out = []
    for part in re.split(r"(?im)^\s*GO\s*;?\s*$", sql):
        toks = [t for t in tokenize(part) if t.kind != "comment"]
        head = [t.up for t in sig(toks)[:2]]
        if head[:1] in (["CREATE"], ["ALTER"]) and len(head) > 1 and head[1] in ("PROCEDURE", "PROC", "VIEW", "TRIGGER", "FUNCTION"):
            out.append(toks)   # the whole batch is its body
            continue
        # A procedure is only ever the first statement of its batch (nothing of the batch runs).
        st = sig(toks)
        for n in range(1, len(st) - 1):
            if st[n].up in ("CREATE", "ALTER") and st[n + 1].up in ("PROCEDURE", "PROC"):
                if st[0].up == "IF":
                    raise SqlError(156, "Incorrect syntax near the keyword '%s'." % st[n + 1].text)
                raise SqlError(111, "'CREATE/ALTER PROCEDURE' must be the first statement in a query batch.")
        i = 0
        while i < len(toks):
            i = _next_sig(toks, i)
            if i >= len(toks):
                break
            if toks[i].text == ";":
                i += 1
                continue
            j = _statement_end(toks, i)
            if j <= i:
                j = i + 1
            out.append(toks[i:j])
            i = j
    return out


def _sig_after(toks, i):
    j = _next_sig(toks, i)
    return toks[j] if j < len(toks) else None


def _statement_end(toks, i):
    """Index just past the statement that starts at toks[i]."""
    head = toks[i].up
    if head == "IF":
        k, depth = i + 1, 0
        while k < len(toks):
            t = toks[k]
            depth += t.text == "("
            depth -= t.text == ")"
            if depth == 0 and t.kind == "word" and t.up in _STARTERS and k > i + 1:
                break
            k += 1
        if k >= len(toks):
            return k
        end = _statement_end(toks, k)
        nxt = _next_sig(toks, end)
        if nxt < len(toks) and toks[nxt].text == ";":
            after = _sig_after(toks, nxt + 1)
            if after is not None and after.up == "ELSE":
                nxt = _next_sig(toks, nxt + 1)
        if nxt < len(toks) and toks[nxt].up == "ELSE":
            e = _next_sig(toks, nxt + 1)
            return _statement_end(toks, e) if e < len(toks) else e
        return end
    nxt = _sig_after(toks, i + 1)
    if head == "BEGIN" and not (nxt is not None and nxt.up in ("TRAN", "TRANSACTION", "DISTRIBUTED")):
        level, k = 0, i
        while k < len(toks):
            t = toks[k]
            if t.kind == "word" and (t.up == "CASE" or (t.up == "BEGIN" and not (_sig_after(toks, k + 1) is not None and
                                                                              _sig_after(toks, k + 1).up in ("TRAN", "TRANSACTION")))):
                level += 1
            elif t.kind == "word" and t.up == "END":
                level -= 1
                if level == 0:
                    return k + 1
            k += 1
        return k
    depth, cases = 0, 0
    seen = [toks[i].up]
    k = i + 1
    while k < len(toks):
        t = toks[k]
        if t.kind in ("ws",):
            k += 1
            continue
        if t.text == "(":
            depth += 1
        elif t.text == ")":
            depth -= 1
        elif t.kind == "word" and t.up == "CASE":
            cases += 1
        elif t.kind == "word" and t.up == "END":
            if cases:
                cases -= 1
            elif depth == 0:
                return k
        elif depth == 0 and cases == 0:
            if t.text == ";" or (t.kind == "word" and t.up == "ELSE"):
                return k
            if t.kind == "word" and t.up in _STARTERS and _begins_statement(head, seen, t, toks, k):
                return k
        if t.kind != "ws":
            seen.append(t.up)
        k += 1
    return k


def _begins_statement(head, seen, t, toks, k):
    prev = seen[-1] if seen else ""
    word = t.up
    nxt = _sig_after(toks, k + 1)
    following = nxt.up if nxt is not None else ""
    if word == "SELECT" and prev in ("UNION", "ALL", "EXCEPT", "INTERSECT", "(", "AS", "FOR", "EXISTS"):
        return False
    if word in ("DELETE", "UPDATE") and prev == "ON":
        return False
    if word == "IF" and prev in ("TABLE", "PROCEDURE", "PROC", "VIEW", "INDEX", "DATABASE", "TRIGGER", "FUNCTION", "SCHEMA"):
        return False   # DROP TABLE IF EXISTS
    if word in ("ALTER", "DROP", "ADD") and following in ("COLUMN", "CONSTRAINT"):
        return False
    if head in _ONE_LINERS:
        return True
    if head == "INSERT":
        if word in ("SELECT", "EXEC", "EXECUTE") and "VALUES" not in seen and "SELECT" not in seen:
            return False
        return True
    if head == "UPDATE" and word == "SET" and "SET" not in seen:
        return False
    if head == "ALTER" and word == "SET":
        return False
    if head == "CREATE" and word in ("SELECT",) and "AS" in seen:
        return False
    return True


def text(tokens):
    return "".join(t.text for t in tokens)


def qident(name):
    return '"' + name.replace('"', '""') + '"'


_TYPE_MAP = [  # T-SQL type in a CAST/CONVERT -> SQLite type
    (re.compile(r"N?VARCHAR|N?CHAR|N?TEXT|SYSNAME|UNIQUEIDENTIFIER|XML|DATE|TIME|SMALLDATETIME", re.I), "TEXT"),
    (re.compile(r"BIGINT|INT|SMALLINT|TINYINT|BIT", re.I), "INTEGER"),
    (re.compile(r"FLOAT|REAL|DECIMAL|NUMERIC|MONEY|SMALLMONEY", re.I), "REAL"),
    (re.compile(r"VARBINARY|BINARY|IMAGE", re.I), "BLOB"),
]


def sqlite_cast_type(words):
    w = words.strip()
    for rx, target in _TYPE_MAP:
        if rx.match(w):
            return target
    return "TEXT"


def _args(tokens, start):
    """Arguments of the call whose "(" is at tokens[start]: (list of token lists, index after ")")."""
    depth, args, cur = 0, [], []
    i = start
    while i < len(tokens):
        t = tokens[i]
        if t.text == "(":
            depth += 1
            if depth == 1:
                i += 1
                continue
        elif t.text == ")":
            depth -= 1
            if depth == 0:
                args.append(cur)
                return args, i + 1
        elif t.text == "," and depth == 1:
            args.append(cur)
            cur = []
            i += 1
            continue
        cur.append(t)
        i += 1
    raise SqlError(102, "Incorrect syntax near '('.")


def _next_sig(tokens, i):
    while i < len(tokens) and tokens[i].kind in ("ws", "comment"):
        i += 1
    return i


def _lit(s):
    return Tok("str", "'" + str(s).replace("'", "''") + "'")


class Context:
    """What a translation needs to know of its session."""

    def __init__(self, database, names, variables, attach, identity, trancount, rowcount, login, spid, server):
        self.database, self.names, self.variables, self.attach = database, names, variables, attach
        self.identity, self.trancount, self.rowcount, self.login = identity, trancount, rowcount, login
        self.spid, self.server = spid, server
        self.uses_sys = False
        self.limit = None


def _respace(toks):
    """Tokens without their blanks (a statement's significant tokens) get one blank between words again."""
    if any(t.kind == "ws" for t in toks):
        return toks
    out = []
    for n, t in enumerate(toks):
        if n and t.text != "." and toks[n - 1].text != "." and t.text != "(":
            out.append(Tok("ws", " "))
        out.append(t)
    return out


def translate(tokens, ctx):
    """T-SQL tokens -> SQLite text."""
    out = []
    toks = _respace([t for t in tokens if t.kind != "comment"])
    i = 0
    first = True
    while i < len(toks):
        t = toks[i]
        up = t.up
        if t.kind == "nstr":
            out.append(Tok("str", t.text[1:]))
        elif t.kind == "brk":
            out.append(Tok("dq", qident(unquote(t))))
        elif t.kind == "var" and t.text.startswith("@@"):
            v = up.upper()
            vals = {"@@IDENTITY": ctx.identity, "@@TRANCOUNT": ctx.trancount, "@@ROWCOUNT": ctx.rowcount,
                    "@@SPID": ctx.spid, "@@ERROR": 0, "@@SERVERNAME": ctx.server,
                    "@@VERSION": "Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 (Veltrix TDS test server)",
                    "@@LANGUAGE": "us_english", "@@MAX_PRECISION": 38, "@@TEXTSIZE": 2147483647}
            if v not in vals:
                raise SqlError(137, "Must declare the scalar variable \"%s\"." % t.text)
            x = vals[v]
            out.append(Tok("word", "NULL") if x is None else (Tok("num", str(x)) if isinstance(x, int) else _lit(x)))
        elif t.kind == "var":
            out.append(t)
        elif t.kind == "word" and up == "TOP" and first is False and out and _prev_word(out) in ("SELECT", "DISTINCT"):
            j = _next_sig(toks, i + 1)
            if j < len(toks) and toks[j].text == "(":
                args, k = _args(toks, j)
                n = text(args[0]).strip()
                i = k
            else:
                n = toks[j].text if j < len(toks) else ""
                i = j + 1
            if ctx.limit is None and out and sum(1 for x in out if x.text == "(") == sum(1 for x in out if x.text == ")"):
                ctx.limit = n
            continue
        elif t.kind == "word" and i + 1 < len(toks) and _next_sig(toks, i + 1) < len(toks) and toks[_next_sig(toks, i + 1)].text == "(" and up in _FUNCS:
            j = _next_sig(toks, i + 1)
            args, k = _args(toks, j)
            made = _FUNCS[up](args, ctx)
            if up in _STRING_FUNCS or (up in ("CONVERT", "CAST") and "AS TEXT)" in text(made)):
                made = [Tok("strexpr", text(made))]   # a text value: "+" next to it joins texts
            out.extend(made)
            i = k
            continue
        elif t.kind == "word" and up in ("CURRENT_TIMESTAMP",):
            out.append(Tok("word", _NOW))
        elif t.kind == "word" and _prev_word(out) == "COLLATE" and up not in ("NOCASE", "BINARY", "RTRIM"):
            # SQL Server's collations: those that ignore case compare as NOCASE, the others as BINARY.
            out.append(Tok("word", "NOCASE" if "_CI" in up else "BINARY"))
        elif t.kind == "word" and up == "SYSOBJECTS" and _prev_word(out) in ("FROM", "JOIN"):
            ctx.uses_sys = True
            out.append(Tok("word", "sys.\"sysobjects\""))
        elif t.kind == "word" and _dotted_start(toks, i):
            i = _dotted(toks, i, out, ctx)
            continue
        elif t.text == "+" and (_prev_sig_kind(out) in ("str", "strexpr") or _next_kind(toks, i) in ("str", "nstr") or
                                _next_is_string_call(toks, i)):
            out.append(Tok("op", "||"))
        else:
            out.append(t)
        if t.kind not in ("ws",):
            first = False
        i += 1
    sql = text(out)
    if ctx.limit is not None:
        sql = sql.rstrip() + " LIMIT " + ctx.limit
    return sql


_NOW = "strftime('%Y-%m-%d %H:%M:%f','now','localtime')"


def _prev_word(out):
    for t in reversed(out):
        if t.kind == "ws":
            continue
        return t.up
    return ""


def _prev_sig_kind(out):
    for t in reversed(out):
        if t.kind == "ws":
            continue
        return t.kind
    return ""


def _next_kind(toks, i):
    j = _next_sig(toks, i + 1)
    return toks[j].kind if j < len(toks) else ""


_STRING_FUNCS = {"LEFT", "RIGHT", "SUBSTRING", "UPPER", "LOWER", "LTRIM", "RTRIM", "REPLACE", "DB_NAME", "SUSER_SNAME",
                 "USER_NAME", "NEWID"}


def _next_is_string_call(toks, i):
    j = _next_sig(toks, i + 1)
    if j >= len(toks) or toks[j].kind != "word":
        return False
    k = _next_sig(toks, j + 1)
    name = toks[j].up
    if k >= len(toks) or toks[k].text != "(":
        return False
    if name in _STRING_FUNCS:
        return True
    if name in ("CONVERT", "CAST"):
        args, _ = _args(toks, k)
        words = text(args[0]) if name == "CONVERT" else text(args[0]).upper().rsplit(" AS ", 1)[-1]
        return sqlite_cast_type(words) == "TEXT"
    return False


def _is_name(t):
    return t.kind in ("word", "brk", "dq")


def _dotted_start(toks, i):
    return i + 1 < len(toks) and toks[i + 1].text == "." and (i == 0 or toks[i - 1].text != ".")


def _dotted(toks, i, out, ctx):
    """A dotted name a.b[.c[.d]] (parts may be empty: a..c)."""
    parts = [unquote(toks[i])]
    j = i + 1
    while j + 1 < len(toks) and toks[j].text == ".":
        if toks[j + 1].text == ".":
            parts.append("")
            j += 1
            continue
        if _is_name(toks[j + 1]) or toks[j + 1].text == "*":
            parts.append(unquote(toks[j + 1]) if toks[j + 1].text != "*" else "*")
            j += 2
        else:
            break
    low = [p.lower() for p in parts]
    star = parts[-1] == "*"
    if star:
        out.append(Tok("word", ".".join(qident(p) for p in parts[:-1]) + ".*"))
        return j
    if len(parts) >= 2 and "sys" in low[:-1]:
        ctx.uses_sys = True
        out.append(Tok("word", "sys." + qident(parts[-1].lower())))
    elif len(parts) >= 2 and "information_schema" in low[:-1]:
        ctx.uses_sys = True
        out.append(Tok("word", "sys." + qident("is_" + parts[-1].lower())))
    elif len(parts) == 3 and low[1] in ("dbo", "") and low[2] in ("sysdatabases", "sysdevices", "sysfiles"):
        ctx.uses_sys = True
        out.append(Tok("word", "sys." + qident(low[2])))
    elif len(parts) == 3 and low[1] in ("dbo", ""):
        db = parts[0]
        if db.lower() == ctx.database.lower():
            out.append(Tok("word", qident(parts[2])))
        else:
            schema = ctx.attach(db)
            out.append(Tok("word", qident(schema) + "." + qident(parts[2])))
    elif len(parts) == 2 and low[0] == "dbo" and low[1] == "sysobjects":
        ctx.uses_sys = True
        out.append(Tok("word", "sys.\"sysobjects\""))
    elif len(parts) == 2 and low[0] == "dbo":
        out.append(Tok("word", qident(parts[1])))
    elif len(parts) == 4:
        out.append(Tok("word", qident(parts[3])))
    else:
        out.append(Tok("word", ".".join(qident(p) if toks[i].kind != "word" or True else p for p in parts)))
    return j


def _f_isnull(args, ctx):
    return [Tok("word", "IFNULL(")] + _join(args, ctx) + [Tok("op", ")")]


def _join(args, ctx):
    out = []
    for n, a in enumerate(args):
        if n:
            out.append(Tok("op", ","))
        sub = Context(ctx.database, ctx.names, ctx.variables, ctx.attach, ctx.identity, ctx.trancount, ctx.rowcount,
                      ctx.login, ctx.spid, ctx.server)
        out.append(Tok("word", translate(a, sub)))
        ctx.uses_sys = ctx.uses_sys or sub.uses_sys
    return out


def _f_convert(args, ctx):
    if len(args) < 2:
        raise SqlError(102, "Incorrect syntax near 'CONVERT'.")
    target = sqlite_cast_type(text(args[0]))
    return [Tok("word", "CAST(")] + _join([args[1]], ctx) + [Tok("word", " AS %s)" % target)]


def _f_cast(args, ctx):
    a = args[0]
    s = sig(a)
    k = max(n for n, t in enumerate(s) if t.up == "AS") if any(t.up == "AS" for t in s) else None
    if k is None:
        return [Tok("word", "CAST(")] + _join(args, ctx) + [Tok("op", ")")]
    target = sqlite_cast_type(text(s[k + 1:]))
    return [Tok("word", "CAST(")] + _join([s[:k]], ctx) + [Tok("word", " AS %s)" % target)]


def _f_name(fn):
    def f(args, ctx):
        return [Tok("word", fn + "(")] + _join(args, ctx) + [Tok("op", ")")]
    return f


def _f_const(value_of):
    def f(args, ctx):
        v = value_of(args, ctx)
        if v is None:
            return [Tok("word", "NULL")]
        return [Tok("num", str(v))] if isinstance(v, int) else [_lit(v)]
    return f


def _string_arg(args, ctx, n=0):
    if len(args) <= n:
        return None
    s = sig(args[n])
    if len(s) == 1 and s[0].kind in ("str", "nstr"):
        return unquote(s[0])
    if len(s) == 1 and s[0].kind == "var" and s[0].text[1:].lower() in ctx.variables:
        return ctx.variables[s[0].text[1:].lower()]
    return None


def _f_object_id(args, ctx):
    name = _string_arg(args, ctx)
    if name is None:
        raise SqlError(102, "Incorrect syntax near 'OBJECT_ID'.")
    base = name.split(".")[-1].strip("[]")
    objects = ctx.names.get("objects", lambda: "SELECT rowid AS id, name FROM main.sqlite_master WHERE type IN ('table','view')")()
    return [Tok("word", "(SELECT id FROM (%s) WHERE name = %s COLLATE NOCASE LIMIT 1)" % (objects, _lit(base).text))]


_PROPERTY_TYPES = {"ISFOREIGNKEY": ("F",), "ISUSERTABLE": ("U",), "ISPROCEDURE": ("P",), "ISVIEW": ("V",),
                   "ISDEFAULTCNST": ("D",), "ISCHECKCNST": ("C",), "ISPRIMARYKEY": ("PK",), "ISUNIQUECNST": ("UQ",),
                   "ISCONSTRAINT": ("F", "D", "C", "PK", "UQ"), "ISTABLE": ("U",)}


def _f_objectproperty(args, ctx):
    prop = _string_arg(args, ctx, 1)
    if len(args) != 2 or prop is None:
        raise SqlError(174, "The objectproperty function requires 2 argument(s).")
    kinds = _PROPERTY_TYPES.get(prop.upper())
    if kinds is None:
        return [Tok("word", "NULL")]
    ctx.uses_sys = True
    return [Tok("word", "(SELECT CASE WHEN xtype IN (%s) THEN 1 ELSE 0 END FROM sys.\"sysobjects\" WHERE id = (%s))"
                % (", ".join(_lit(k).text for k in kinds), _one(args[0], ctx)))]


def _f_charindex(args, ctx):
    if len(args) != 2:
        raise SqlError(174, "The charindex function requires 2 to 3 arguments.")
    return [Tok("word", "INSTR(")] + _join([args[1], args[0]], ctx) + [Tok("op", ")")]


_PARTS = {"year": "years", "yy": "years", "yyyy": "years", "month": "months", "mm": "months", "m": "months",
          "day": "days", "dd": "days", "d": "days", "hour": "hours", "hh": "hours", "minute": "minutes", "mi": "minutes",
          "n": "minutes", "second": "seconds", "ss": "seconds", "s": "seconds"}


def _part(args):
    p = text(sig(args[0])).strip().strip("'").lower()
    if p not in _PARTS:
        raise SqlError(155, "'%s' is not a recognized datepart option." % p)
    return _PARTS[p]


def _one(arg, ctx):
    return text(_join([arg], ctx))


def _f_dateadd(args, ctx):
    if len(args) != 3:
        raise SqlError(174, "The dateadd function requires 3 argument(s).")
    unit = _part(args)
    x, n = _one(args[2], ctx), _one(args[1], ctx)
    if unit not in ("months", "years"):
        return [Tok("word", "strftime('%%Y-%%m-%%d %%H:%%M:%%f', %s, printf('%%+d %s', %s))" % (x, unit, n))]
    # Months and years keep the day, cut to the last day of a shorter month (Jan 31 + 1 month = Feb 29).
    months = "(%s)" % n if unit == "months" else "((%s) * 12)" % n
    base = "date(%s, 'start of month', printf('%%+d months', %s))" % (x, months)
    last = "CAST(strftime('%%d', %s, '+1 month', '-1 day') AS INTEGER)" % base
    day = "min(CAST(strftime('%%d', %s) AS INTEGER), %s)" % (x, last)
    return [Tok("word", "(date(%s, printf('+%%d days', %s - 1)) || strftime(' %%H:%%M:%%f', %s))" % (base, day, x))]


def _f_datediff(args, ctx):
    if len(args) != 3:
        raise SqlError(174, "The datediff function requires 3 argument(s).")
    unit = _part(args)
    a, b = _one(args[1], ctx), _one(args[2], ctx)
    # SQL Server counts the boundaries crossed: both ends are cut to the unit first.
    if unit == "years":
        expr = "(CAST(strftime('%%Y', %s) AS INTEGER) - CAST(strftime('%%Y', %s) AS INTEGER))" % (b, a)
    elif unit == "months":
        expr = ("((CAST(strftime('%%Y', %s) AS INTEGER) * 12 + CAST(strftime('%%m', %s) AS INTEGER)) - "
                "(CAST(strftime('%%Y', %s) AS INTEGER) * 12 + CAST(strftime('%%m', %s) AS INTEGER)))" % (b, b, a, a))
    else:
        cut = {"days": "%Y-%m-%d", "hours": "%Y-%m-%d %H:00:00", "minutes": "%Y-%m-%d %H:%M:00", "seconds": "%Y-%m-%d %H:%M:%S"}[unit]
        per = {"days": 1, "hours": 24, "minutes": 1440, "seconds": 86400}[unit]
        expr = ("CAST(round((julianday(strftime('%s', %s)) - julianday(strftime('%s', %s))) * %d) AS INTEGER)"
                % (cut, b, cut, a, per))
    return [Tok("word", expr)]


def _f_datepart_of(fmt):
    def f(args, ctx):
        return [Tok("word", "CAST(strftime('%s', %s) AS INTEGER)" % (fmt, _one(args[0], ctx)))]
    return f


def _f_left(args, ctx):
    return [Tok("word", "substr(%s, 1, %s)" % (_one(args[0], ctx), _one(args[1], ctx)))]


def _f_right(args, ctx):
    return [Tok("word", "(CASE WHEN (%s) > 0 THEN substr(%s, -(%s)) ELSE '' END)" % (_one(args[1], ctx), _one(args[0], ctx), _one(args[1], ctx)))]


_FUNCS = {
    "DATEADD": _f_dateadd,
    "DATEDIFF": _f_datediff,
    "YEAR": _f_datepart_of("%Y"),
    "MONTH": _f_datepart_of("%m"),
    "DAY": _f_datepart_of("%d"),
    "LEFT": _f_left,
    "RIGHT": _f_right,
    "UPPER": _f_name("upper"),
    "LOWER": _f_name("lower"),
    "LTRIM": _f_name("ltrim"),
    "RTRIM": _f_name("rtrim"),
    "REPLACE": _f_name("replace"),
    "GETUTCDATE": lambda a, c: [Tok("word", "strftime('%Y-%m-%d %H:%M:%f','now')")],
    "ISNULL": _f_isnull,
    "CONVERT": _f_convert,
    "CAST": _f_cast,
    "LEN": lambda a, c: [Tok("word", "length(rtrim(%s))" % _one(a[0], c))],
    "SUBSTRING": _f_name("SUBSTR"),
    "GETDATE": lambda a, c: [Tok("word", _NOW)],
    "SYSDATETIME": lambda a, c: [Tok("word", _NOW)],
    "SCOPE_IDENTITY": _f_const(lambda a, c: c.identity),
    "DB_NAME": _f_const(lambda a, c: c.database if not a or not sig(a[0]) else c.names.get("db_name", lambda x: None)(_string_arg(a, c))),
    "DB_ID": _f_const(lambda a, c: c.names["db_id"](_string_arg(a, c) if a and sig(a[0]) else c.database)),
    "SUSER_SNAME": _f_const(lambda a, c: c.login),
    "USER_NAME": _f_const(lambda a, c: "dbo"),
    "NEWID": lambda a, c: [Tok("word", "lower(hex(randomblob(16)))")],
    "OBJECT_ID": _f_object_id,
    "OBJECTPROPERTY": _f_objectproperty,
    "CHARINDEX": _f_charindex,
    "SERVERPROPERTY": _f_const(lambda a, c: c.names["serverproperty"](_string_arg(a, c))),
}


# --- table definitions

# Type names that SQL Server keeps, and reports, under another.
SYNONYMS = {"integer": "int", "dec": "decimal", "double precision": "float", "character": "char",
            "char varying": "varchar", "character varying": "varchar", "national char": "nchar",
            "national character": "nchar", "national char varying": "nvarchar", "national character varying": "nvarchar",
            "nchar varying": "nvarchar", "national text": "ntext", "binary varying": "varbinary",
            "rowversion": "timestamp", "sysname": "nvarchar"}

_LEN_TYPE = re.compile(r"^\s*(N?VARCHAR|N?CHAR|VARBINARY|BINARY)\s*\(\s*(\d+|MAX)\s*\)", re.I)
_DEC_TYPE = re.compile(r"^\s*(DECIMAL|NUMERIC)\s*\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\)", re.I)


def compact(toks):
    """Significant tokens as one text, a blank only between two words."""
    out = ""
    for t in toks:
        if out and (out[-1].isalnum() or out[-1] in "_]'") and (t.text[0].isalnum() or t.text[0] in "_[@"):
            out += " "
        out += t.text
    return out


def split_top(s):
    """Significant tokens split at the commas outside parentheses."""
    parts, cur, depth = [], [], 0
    for t in s:
        if t.text == "(":
            depth += 1
        elif t.text == ")":
            depth -= 1
        if t.text == "," and depth == 0:
            parts.append(cur)
            cur = []
            continue
        cur.append(t)
    parts.append(cur)
    return [x for x in parts if x]


def _names_in(s, i):
    """The names in the parentheses at s[i]: (list, index after ")")."""
    args, end = _args(s, i)
    return [unquote(sig(a)[0]) for a in args if sig(a)], end


_CONSTRAINT_WORDS = ("CONSTRAINT", "DEFAULT", "CHECK", "PRIMARY", "UNIQUE", "FOREIGN", "REFERENCES")
_COLUMN_WORDS = ("NOT", "NULL", "IDENTITY", "COLLATE", "ROWGUIDCOL") + _CONSTRAINT_WORDS


def constraint(s, table, column=None):
    """One constraint as SQL Server keeps it: name (None: unnamed), type (D, C, F, PK, UQ), its
    column (defaults), definition, columns, referenced table and columns and actions."""
    i, name = 0, None
    if s and s[0].up == "CONSTRAINT" and len(s) > 2:
        name, i = unquote(s[1]), 2
    if i >= len(s):
        return None
    kind = s[i].up
    c = {"name": name, "col": column, "definition": None, "cols": [], "ref_tbl": None, "ref_cols": [],
         "on_delete": "NO_ACTION", "on_update": "NO_ACTION"}
    if kind == "DEFAULT":
        j = next((n for n in range(i + 1, len(s)) if s[n].up == "FOR"), len(s))
        expr = compact(s[i + 1:j])
        if j + 1 < len(s):
            c["col"] = unquote(s[j + 1])
        c.update(type="D", definition=expr if expr.startswith("(") and expr.endswith(")") else "(" + expr + ")")
    elif kind == "CHECK":
        j = i + 1
        while j < len(s) and s[j].text != "(":
            j += 1
        c.update(type="C", definition=compact(s[j:]))
    elif kind in ("PRIMARY", "UNIQUE"):
        j = next((n for n in range(i, len(s)) if s[n].text == "("), None)
        c.update(type="PK" if kind == "PRIMARY" else "UQ", cols=_names_in(s, j)[0] if j is not None else [column])
    elif kind in ("FOREIGN", "REFERENCES"):
        j = i
        if kind == "FOREIGN":
            j = next(n for n in range(i, len(s)) if s[n].text == "(")
            c["cols"], j = _names_in(s, j)
        else:
            c["cols"] = [column]
        j = next(n for n in range(j, len(s)) if s[n].up == "REFERENCES") + 1
        c["ref_tbl"] = unquote(s[j])
        while j + 2 < len(s) and s[j + 1].text == ".":
            j += 2
            c["ref_tbl"] = unquote(s[j])
        j += 1
        if j < len(s) and s[j].text == "(":
            c["ref_cols"], j = _names_in(s, j)
        while j + 2 < len(s):
            if s[j].up == "ON" and s[j + 1].up in ("DELETE", "UPDATE"):
                key, act = "on_" + s[j + 1].up.lower(), s[j + 2].up
                j += 3
                if act in ("SET", "NO") and j < len(s):
                    act += "_" + s[j].up
                    j += 1
                c[key] = act
            else:
                j += 1
        c["type"] = "F"
    else:
        return None
    if c["name"] is None:
        prefix = {"D": "DF", "C": "CK", "F": "FK", "PK": "PK", "UQ": "UQ"}[c["type"]]
        c["name"] = "%s__%s__%s__%08X" % (prefix, table[:9], (c["col"] or "")[:5], zlib.crc32((table + compact(s)).encode()))
    return c


def column_constraints(s, table):
    """The constraints in one column definition (significant tokens, the column's name first)."""
    column, out, depth, starts = unquote(s[0]), [], 0, []
    for n in range(1, len(s)):
        t = s[n]
        if t.text == "(":
            depth += 1
        elif t.text == ")":
            depth -= 1
        elif depth == 0 and t.up in _CONSTRAINT_WORDS and not (n > 1 and s[n - 2].up == "CONSTRAINT"):
            if not (t.up == "REFERENCES" and starts and s[starts[-1]].up == "FOREIGN"):
                starts.append(n)
    for k, a in enumerate(starts):
        b = starts[k + 1] if k + 1 < len(starts) else len(s)
        piece = s[a:b]
        # A default's expression ends at the column's other words.
        if piece[0].up == "DEFAULT" or (len(piece) > 2 and piece[2].up == "DEFAULT"):
            first = 1 if piece[0].up == "DEFAULT" else 3
            depth = 0
            for m in range(first, len(piece)):
                depth += piece[m].text == "("
                depth -= piece[m].text == ")"
                if depth == 0 and m > first and piece[m].up in _COLUMN_WORDS:
                    piece = piece[:m]
                    break
        elif piece[0].up != "CHECK" and not (len(piece) > 2 and piece[2].up == "CHECK"):
            piece = [x for x in piece if x.up not in ("NOT", "NULL") or x is piece[0]]
        c = constraint(piece, table, column)
        if c:
            out.append(c)
    return out


def table_constraints(tokens, table):
    """Every constraint of a CREATE TABLE statement, its columns' ones included."""
    s = sig(tokens)
    k = next(n for n, t in enumerate(s) if t.text == "(")
    args, _ = _args(s, k)
    out = []
    for a in args:
        sa = sig(a)
        if not sa:
            continue
        if sa[0].up in ("CONSTRAINT", "PRIMARY", "UNIQUE", "FOREIGN", "CHECK"):
            c = constraint(sa, table)
            if c:
                out.append(c)
        else:
            out.extend(column_constraints(sa, table))
    return out


def translate_create_table(tokens, ctx):
    """CREATE TABLE with SQL Server's types: IDENTITY primary keys become SQLite autoincrement keys,
    (MAX) types keep their name, and text lengths are checked (an over-long value is SQL Server's 8152)."""
    s = [t for t in tokens if t.kind != "comment"]
    k = next(n for n, t in enumerate(s) if t.text == "(")
    head = translate(s[:k], ctx)
    args, end = _args(s, k)
    cols = []
    pk_cols, pk_args = set(), set()
    for n, a in enumerate(args):
        sa = sig(a)
        if sa and sa[0].up == "CONSTRAINT" and len(sa) > 2:
            sa = sa[2:]
        if sa and sa[0].up == "PRIMARY":
            j = next(m for m, t in enumerate(sa) if t.text == "(")
            inner, _ = _args(sa, j)
            pk_cols |= {unquote(sig(x)[0]).lower() for x in inner if sig(x)}
            pk_args.add(n)
    moved = False
    for n, a in enumerate(args):
        sa = sig(a)
        if not sa:
            continue
        if sa[0].up in ("CONSTRAINT", "PRIMARY", "UNIQUE", "FOREIGN", "CHECK", "INDEX"):
            body = [t for t in a if t.up not in ("CLUSTERED", "NONCLUSTERED")]
            # The script generator's index options and file group of a key go.
            btext = re.sub(r"(?i)\bWITH\s*\([^)]*\)|\bON\s+\[PRIMARY\]", "", text(body))
            cols.append((n, translate(tokenize(btext), ctx).strip()))
            continue
        name = unquote(sa[0])
        rest = a[a.index(sa[0]) + 1:]
        rtext = text(rest)
        # A type name in brackets, as the script generator writes it: "[nvarchar] (20)".
        rtext = re.sub(r"^\s*\[(\w+)\]", r" \1", rtext)
        # sysname and timestamp columns hold no nulls unless they say so; a timestamp fills itself.
        stamp = re.match(r"^\s*(sysname|timestamp|rowversion)\b", rtext, re.I)
        if stamp and not re.search(r"\bNULL\b", rtext, re.I):
            rtext += " NOT NULL"
        if stamp and stamp.group(1).lower() != "sysname" and not re.search(r"\bDEFAULT\b", rtext, re.I):
            rtext += " DEFAULT (randomblob(8))"
        identity = re.search(r"\bIDENTITY\b(\s*\(\s*\d+\s*,\s*\d+\s*\))?", rtext, re.I)
        if identity:
            rtext = rtext[:identity.start()] + rtext[identity.end():]
        rtext = re.sub(r"\b(NON)?CLUSTERED\b", "", rtext, flags=re.I)
        m = _LEN_TYPE.match(rtext)
        check = ""
        dm = _DEC_TYPE.match(rtext)
        if dm:
            # A value with more integer digits than the precision leaves is SQL Server's 8115.
            digits = int(dm.group(2)) - int(dm.group(3) or 0)
            check = " CONSTRAINT %s CHECK (abs(%s) < 1e%d)" % (qident("vxprec_" + name), qident(name), digits)
        if m:
            tname, size = m.group(1).upper(), m.group(2).upper()
            if size == "MAX":
                rtext = tname + "_MAX" + rtext[m.end():]
            else:
                check = " CONSTRAINT %s CHECK (length(%s) <= %s)" % (qident("vxlen_" + name), qident(name), size)
        rtrans = translate(tokenize(rtext), ctx)
        # An identity column is the rowid also when its key is added later by ALTER TABLE.
        if identity and (re.search(r"\bPRIMARY\s+KEY\b", rtrans, re.I) or pk_cols == {name.lower()} or not pk_cols):
            rtrans = re.sub(r"^\s*\w+(\s*\([^)]*\))?", " INTEGER", rtrans)
            if re.search(r"\bPRIMARY\s+KEY\b", rtrans, re.I):
                rtrans = re.sub(r"\bPRIMARY\s+KEY\b", "PRIMARY KEY AUTOINCREMENT", rtrans, flags=re.I)
            else:
                rtrans += " PRIMARY KEY AUTOINCREMENT"
                moved = True
        # SQL Server's default collation ignores case: so do the text columns here.
        if re.match(r"^\s*(N?VARCHAR|N?CHAR|N?TEXT|SYSNAME|NVARCHAR_MAX|VARCHAR_MAX)\b", rtrans, re.I) and "COLLATE" not in rtrans.upper():
            check += " COLLATE NOCASE"
        cols.append((n, qident(name) + " " + rtrans.strip() + check))
    cols = [c for n, c in cols if not (moved and n in pk_args)]
    tail = text([t for t in s[end:]])
    tail = re.sub(r"(?i)\b(TEXTIMAGE_)?ON\s+(\[?PRIMARY\]?|\"PRIMARY\")", "", tail)
    return head + "(" + ", ".join(cols) + ")" + tail

