"""SQLite through its C library (ctypes), for the TDS test server: prepared statements with the
declared type, table and origin column of each result column, interruption from another thread,
and the column metadata (not null, primary key, autoincrement) that the TDS column flags need."""
import ctypes


_lib = ctypes.CDLL("libsqlite3.so.0")
_p = ctypes.c_void_p
_i = ctypes.c_int


def _f(name, res, *args):
    fn = getattr(_lib, name)
    fn.restype = res
    fn.argtypes = list(args)
    return fn


open_v2 = _f("sqlite3_open_v2", _i, ctypes.c_char_p, ctypes.POINTER(_p), _i, ctypes.c_char_p)
close_v2 = _f("sqlite3_close_v2", _i, _p)
prepare_v2 = _f("sqlite3_prepare_v2", _i, _p, ctypes.c_char_p, _i, ctypes.POINTER(_p), ctypes.POINTER(_p))
step = _f("sqlite3_step", _i, _p)
finalize = _f("sqlite3_finalize", _i, _p)
errmsg = _f("sqlite3_errmsg", ctypes.c_char_p, _p)
changes = _f("sqlite3_changes", _i, _p)
last_rowid = _f("sqlite3_last_insert_rowid", ctypes.c_int64, _p)
interrupt = _f("sqlite3_interrupt", None, _p)
busy_timeout = _f("sqlite3_busy_timeout", _i, _p, _i)
autocommit = _f("sqlite3_get_autocommit", _i, _p)
column_count = _f("sqlite3_column_count", _i, _p)
column_name = _f("sqlite3_column_name", ctypes.c_char_p, _p, _i)
column_decltype = _f("sqlite3_column_decltype", ctypes.c_char_p, _p, _i)
column_table = _f("sqlite3_column_table_name", ctypes.c_char_p, _p, _i)
column_origin = _f("sqlite3_column_origin_name", ctypes.c_char_p, _p, _i)
column_db = _f("sqlite3_column_database_name", ctypes.c_char_p, _p, _i)
column_type = _f("sqlite3_column_type", _i, _p, _i)
column_int64 = _f("sqlite3_column_int64", ctypes.c_int64, _p, _i)
column_double = _f("sqlite3_column_double", ctypes.c_double, _p, _i)
column_text = _f("sqlite3_column_text", _p, _p, _i)
column_blob = _f("sqlite3_column_blob", _p, _p, _i)
column_bytes = _f("sqlite3_column_bytes", _i, _p, _i)
bind_count = _f("sqlite3_bind_parameter_count", _i, _p)
bind_name = _f("sqlite3_bind_parameter_name", ctypes.c_char_p, _p, _i)
bind_int64 = _f("sqlite3_bind_int64", _i, _p, _i, ctypes.c_int64)
bind_double = _f("sqlite3_bind_double", _i, _p, _i, ctypes.c_double)
bind_text = _f("sqlite3_bind_text", _i, _p, _i, ctypes.c_char_p, _i, _p)
bind_blob = _f("sqlite3_bind_blob", _i, _p, _i, ctypes.c_char_p, _i, _p)
bind_null = _f("sqlite3_bind_null", _i, _p, _i)
table_column_metadata = _f("sqlite3_table_column_metadata", _i, _p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p,
                           ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(_i),
                           ctypes.POINTER(_i), ctypes.POINTER(_i))
TRANSIENT = _p(-1)

ROW, DONE, BUSY, LOCKED, INTERRUPT = 100, 101, 5, 6, 9


class Error(Exception):
    def __init__(self, code, message):
        super().__init__(message)
        self.code = code
        self.message = message


class Column:
    __slots__ = ("name", "decltype", "table", "origin", "database", "notnull", "pk", "autoinc")

    def __init__(self):
        self.notnull = self.pk = self.autoinc = False


class Db:
    def __init__(self, path):
        self.h = _p()
        rc = open_v2(path.encode(), ctypes.byref(self.h), 0x2 | 0x4 | 0x10000, None)
        if rc != 0:
            msg = errmsg(self.h).decode(errors="replace") if self.h else "cannot open"
            close_v2(self.h)
            raise Error(rc, msg)
        busy_timeout(self.h, 100)

    def close(self):
        if self.h:
            close_v2(self.h)
            self.h = None

    def interrupt(self):
        if self.h:
            interrupt(self.h)

    def in_transaction(self):
        return autocommit(self.h) == 0

    def _error(self, rc):
        return Error(rc, errmsg(self.h).decode(errors="replace"))

    def run(self, sql, params=None, on_row=None, want_columns=False):
        """Runs every statement of `sql`; answers (columns, rows, changes) of the last one that gave
        columns (or of the last statement). Raises Error; BUSY is raised as such for the caller's retry."""
        data = sql.encode()
        buf = ctypes.create_string_buffer(data)
        base = ctypes.addressof(buf)
        tail = _p(base)
        result = (None, [], 0)
        end = base + len(data)
        while tail.value is not None and tail.value < end:
            st = _p()
            rc = prepare_v2(self.h, ctypes.c_char_p(tail.value), -1, ctypes.byref(st), ctypes.byref(tail))
            if rc != 0:
                raise self._error(rc)
            if not st.value:
                break
            try:
                self._bind(st, params or {})
                n = column_count(st)
                cols = self._columns(st, n) if n else None
                rows = []
                while True:
                    rc = step(st)
                    if rc == ROW:
                        rows.append(tuple(self._value(st, c) for c in range(n)))
                    elif rc == DONE:
                        break
                    else:
                        raise self._error(rc)
                if cols is not None or result[0] is None:
                    result = (cols, rows, changes(self.h))
            finally:
                finalize(st)
        return result

    def _bind(self, st, params):
        for i in range(1, bind_count(st) + 1):
            raw = bind_name(st, i)
            name = raw.decode()[1:].lower() if raw else str(i)
            v = params.get(name)
            if v is None:
                bind_null(st, i)
            elif isinstance(v, bool) or isinstance(v, int):
                bind_int64(st, i, int(v))
            elif isinstance(v, float):
                bind_double(st, i, v)
            elif isinstance(v, (bytes, bytearray)):
                b = bytes(v)
                bind_blob(st, i, b, len(b), TRANSIENT)
            else:
                b = str(v).encode()
                bind_text(st, i, b, len(b), TRANSIENT)

    def _columns(self, st, n):
        out = []
        for c in range(n):
            col = Column()
            col.name = (column_name(st, c) or b"").decode(errors="replace")
            d = column_decltype(st, c)
            col.decltype = d.decode() if d else None
            t = column_table(st, c)
            col.table = t.decode() if t else None
            o = column_origin(st, c)
            col.origin = o.decode() if o else None
            db = column_db(st, c)
            col.database = db.decode() if db else None
            if col.table and col.origin:
                dt, cs = ctypes.c_char_p(), ctypes.c_char_p()
                nn, pk, ai = _i(), _i(), _i()
                if table_column_metadata(self.h, db, t, o, ctypes.byref(dt), ctypes.byref(cs), ctypes.byref(nn),
                                         ctypes.byref(pk), ctypes.byref(ai)) == 0:
                    col.notnull, col.pk, col.autoinc = bool(nn.value), bool(pk.value), bool(ai.value)
            out.append(col)
        return out

    @staticmethod
    def _value(st, c):
        t = column_type(st, c)
        if t == 1:
            return column_int64(st, c)
        if t == 2:
            return column_double(st, c)
        if t == 3:
            p = column_text(st, c)
            n = column_bytes(st, c)
            return ctypes.string_at(p, n).decode(errors="replace") if n else ""
        if t == 4:
            p = column_blob(st, c)
            n = column_bytes(st, c)
            return ctypes.string_at(p, n) if n else b""
        return None

    def last_rowid(self):
        return last_rowid(self.h)
