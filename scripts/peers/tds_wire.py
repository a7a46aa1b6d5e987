"""TDS 7.4 encoding for the TDS test server: the tokens it sends, the column types of its results,
and the reading of the typed values that RPC calls carry. A malformed message raises
ProtocolError, never anything that could hang or crash the server."""
import datetime
import decimal
import struct
import uuid

COLLATION = bytes([0x09, 0x04, 0xD0, 0x00, 0x34])   # SQL_Latin1_General_CP1_CI_AS
EPOCH_1900 = datetime.datetime(1900, 1, 1)
EPOCH_0001 = datetime.date(1, 1, 1)
DONE_MORE, DONE_ERROR, DONE_INXACT, DONE_COUNT, DONE_ATTN = 0x1, 0x2, 0x4, 0x10, 0x20
DONE, DONEPROC, DONEINPROC = 0xFD, 0xFE, 0xFF


class ProtocolError(Exception):
    pass


def _u16s(s):
    return s.encode("utf-16-le")


def us_varchar(s):
    b = _u16s(s)
    return struct.pack("<H", len(b) // 2) + b


def b_varchar(s):
    b = _u16s(s)[:510]
    return struct.pack("<B", len(b) // 2) + b


def envchange(kind, new, old):
    if isinstance(new, bytes):
        body = bytes([kind, len(new)]) + new + bytes([len(old)]) + old
    else:
        body = bytes([kind]) + b_varchar(new) + b_varchar(old)
    return b"\xE3" + struct.pack("<H", len(body)) + body


def message(is_error, number, state, cls, text, server, proc="", line=1):
    body = struct.pack("<iBB", number, state, cls) + us_varchar(text[:4000]) + b_varchar(server) + b_varchar(proc) + \
        struct.pack("<i", line)
    return (b"\xAA" if is_error else b"\xAB") + struct.pack("<H", len(body)) + body


def loginack():
    body = b"\x01" + bytes([0x74, 0x00, 0x00, 0x04]) + b_varchar("Microsoft SQL Server") + bytes([15, 0, 0x07, 0xD0])
    return b"\xAD" + struct.pack("<H", len(body)) + body


def done(token, status, curcmd, count):
    return bytes([token]) + struct.pack("<HHQ", status, curcmd, count & 0xFFFFFFFFFFFFFFFF)


def returnstatus(value):
    return b"\x79" + struct.pack("<i", value)


# --- result columns

class OutCol:
    """One result column: kind is one of int1 int2 int4 int8 bit flt4 flt8 money decimal datetime
    nvarchar nchar varchar char ntext text image varbinary binary."""

    def __init__(self, name, kind, size=0, prec=0, scale=0, nullable=True, identity=False):
        self.name, self.kind, self.size, self.prec, self.scale = name, kind, size, prec, scale
        self.nullable, self.identity = nullable, identity
        self.table = self.origin = None
        self.key = False
        self.updatable = False


_INT = {"int1": (1, "<B"), "int2": (2, "<h"), "int4": (4, "<i"), "int8": (8, "<q")}


def _dec_len(prec):
    return 5 if prec <= 9 else 9 if prec <= 19 else 13 if prec <= 28 else 17


def typeinfo(c):
    k = c.kind
    if k in _INT:
        return bytes([0x26, _INT[k][0]])
    if k == "bit":
        return b"\x68\x01"
    if k == "flt4":
        return b"\x6D\x04"
    if k == "flt8":
        return b"\x6D\x08"
    if k == "money":
        return b"\x6E\x08"
    if k == "decimal":
        return bytes([0x6A, _dec_len(c.prec), c.prec, c.scale])
    if k == "datetime":
        return b"\x6F\x08"
    if k in ("nvarchar", "nchar", "varchar", "char"):
        code = {"nvarchar": 0xE7, "nchar": 0xEF, "varchar": 0xA7, "char": 0xAF}[k]
        return bytes([code]) + struct.pack("<H", c.size) + COLLATION
    if k in ("varbinary", "binary"):
        return bytes([0xA5 if k == "varbinary" else 0xAD]) + struct.pack("<H", c.size)
    if k in ("ntext", "text"):
        return bytes([0x63 if k == "ntext" else 0x23]) + struct.pack("<I", 0x7FFFFFFF) + COLLATION
    if k == "image":
        return b"\x22" + struct.pack("<I", 0x7FFFFFFF)
    raise ValueError(k)


def colmetadata(cols):
    out = [b"\x81", struct.pack("<H", len(cols))]
    for c in cols:
        flags = (0x01 if c.nullable else 0) | (0x04 if c.updatable else 0x08 if c.table else 0) | (0x10 if c.identity else 0)
        out.append(struct.pack("<IH", 0, flags))
        out.append(typeinfo(c))
        if c.kind in ("ntext", "text", "image"):
            out.append(b"\x01" + us_varchar(c.table or "") if c.table else b"\x00")
        out.append(b_varchar(c.name))
    return b"".join(out)


def browse_tokens(cols):
    """TABNAME and COLINFO: the base table of each column, as SQL Server sends them in browse mode."""
    tables = []
    for c in cols:
        if c.table and c.table not in tables:
            tables.append(c.table)
    tab = b"".join(b"\x01" + us_varchar(t) for t in tables[:255])
    info = []
    for n, c in enumerate(cols[:255]):
        if c.table and c.table in tables[:255]:
            status = 0x08 if c.key else 0
            extra = b""
            if c.origin and c.origin != c.name:
                status |= 0x20
                extra = b_varchar(c.origin)
            info.append(bytes([n + 1, tables.index(c.table) + 1, status]) + extra)
        else:
            info.append(bytes([n + 1, 0, 0x04]))
    info = b"".join(info)
    return b"\xA4" + struct.pack("<H", len(tab)) + tab + b"\xA5" + struct.pack("<H", len(info)) + info


def _text_of(v):
    if isinstance(v, float):
        return repr(v) if v != int(v) or abs(v) >= 1e15 else str(int(v))
    if isinstance(v, bytes):
        return v.decode("utf-8", errors="replace")
    return str(v)


def parse_datetime(v):
    if isinstance(v, datetime.datetime):
        return v
    if isinstance(v, (int, float)):
        return None
    s = str(v).strip().replace("T", " ")
    for fmt in ("%Y-%m-%d %H:%M:%S.%f", "%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M", "%Y-%m-%d", "%Y%m%d", "%Y%m%d %H:%M:%S"):
        try:
            return datetime.datetime.strptime(s, fmt)
        except ValueError:
            pass
    return None


def value(c, v):
    k = c.kind
    if v is None:
        if k in ("nvarchar", "nchar", "varchar", "char", "varbinary", "binary"):
            return b"\xFF\xFF"
        return b"\x00"
    if k in _INT:
        n, fmt = _INT[k]
        try:
            x = int(v) if not isinstance(v, str) else int(float(v))
        except ValueError:
            return b"\x00"
        return bytes([n]) + struct.pack(fmt, x)
    if k == "bit":
        return b"\x01" + (b"\x01" if (v not in (0, "0", "", b"") and v is not False) else b"\x00")
    if k in ("flt4", "flt8"):
        try:
            x = float(v)
        except ValueError:
            return b"\x00"
        return b"\x04" + struct.pack("<f", x) if k == "flt4" else b"\x08" + struct.pack("<d", x)
    if k == "money":
        x = int((decimal.Decimal(str(v)) * 10000).to_integral_value(rounding=decimal.ROUND_HALF_EVEN))
        return b"\x08" + struct.pack("<iI", x >> 32, x & 0xFFFFFFFF)
    if k == "decimal":
        d = decimal.Decimal(str(v))
        x = int((d * (decimal.Decimal(10) ** c.scale)).to_integral_value(rounding=decimal.ROUND_HALF_EVEN))
        n = _dec_len(c.prec)
        return bytes([n, 1 if x >= 0 else 0]) + abs(x).to_bytes(n - 1, "little")
    if k == "datetime":
        d = parse_datetime(v)
        if d is None:
            return b"\x00"
        delta = d - EPOCH_1900
        secs = delta.seconds + delta.microseconds / 1e6
        ticks = int(round(secs * 300))
        return b"\x08" + struct.pack("<iI", delta.days, ticks)
    if k in ("nvarchar", "nchar"):
        b = _text_of(v).encode("utf-16-le")[:c.size if c.size != 0xFFFF else None]
        return struct.pack("<H", len(b)) + b
    if k in ("varchar", "char"):
        b = _text_of(v).encode("cp1252", errors="replace")[:c.size]
        return struct.pack("<H", len(b)) + b
    if k in ("varbinary", "binary"):
        b = v if isinstance(v, bytes) else _text_of(v).encode()
        b = b[:c.size]
        return struct.pack("<H", len(b)) + b
    if k in ("ntext", "text", "image"):
        if k == "ntext":
            b = _text_of(v).encode("utf-16-le")
        elif k == "text":
            b = _text_of(v).encode("cp1252", errors="replace")
        else:
            b = v if isinstance(v, bytes) else _text_of(v).encode()
        return b"\x10" + b"\x00" * 16 + b"\x00" * 8 + struct.pack("<I", len(b)) + b
    raise ValueError(k)


def row(cols, values):
    return b"\xD1" + b"".join(value(c, v) for c, v in zip(cols, values))


def returnvalue(ordinal, name, col, v):
    return b"\xAC" + struct.pack("<H", ordinal) + b_varchar(name) + b"\x01" + struct.pack("<IH", 0, 0x01) + \
        typeinfo(col) + value(col, v)


# --- reading

class Reader:
    def __init__(self, data, pos=0):
        self.b, self.p = data, pos

    def left(self):
        return len(self.b) - self.p

    def take(self, n):
        if n < 0 or self.p + n > len(self.b):
            raise ProtocolError("message ends early")
        r = self.b[self.p:self.p + n]
        self.p += n
        return r

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def u64(self):
        return struct.unpack("<Q", self.take(8))[0]

    def ucs2(self, chars):
        return self.take(chars * 2).decode("utf-16-le", errors="replace")

    def b_varchar(self):
        return self.ucs2(self.u8())

    def us_varchar(self):
        return self.ucs2(self.u16())


_FIXED = {0x30: 1, 0x32: 1, 0x34: 2, 0x38: 4, 0x3A: 4, 0x3B: 4, 0x3C: 8, 0x3D: 8, 0x3E: 8, 0x7A: 4, 0x7F: 8, 0x1F: 0}
MAX_VALUE = 64 * 1024 * 1024


def read_typeinfo(r):
    t = r.u8()
    if t in _FIXED:
        return (t, _FIXED[t], 0, 0)
    if t in (0x26, 0x68, 0x6D, 0x6E, 0x6F, 0x24):
        return (t, r.u8(), 0, 0)
    if t in (0x6A, 0x6C, 0x37, 0x3F):
        n = r.u8()
        return (t, n, r.u8(), r.u8())
    if t in (0xE7, 0xEF, 0xA7, 0xAF):
        n = r.u16()
        r.take(5)
        return (t, n, 0, 0)
    if t in (0xA5, 0xAD):
        return (t, r.u16(), 0, 0)
    if t in (0x63, 0x23):
        n = r.u32()
        r.take(5)
        return (t, n, 0, 0)
    if t == 0x22:
        return (t, r.u32(), 0, 0)
    if t == 0x28:
        return (t, 3, 0, 0)
    if t in (0x29, 0x2A, 0x2B):
        return (t, 0, 0, r.u8())
    raise ProtocolError("type 0x%02X is not supported" % t)


def _fmt_dt(d):
    if d.microsecond:
        return d.strftime("%Y-%m-%d %H:%M:%S.") + "%03d" % (d.microsecond // 1000)
    return d.strftime("%Y-%m-%d %H:%M:%S")


def _time_of(data, scale):
    units = int.from_bytes(data, "little")
    micro = units * 10 ** (6 - scale) if scale <= 6 else units // 10 ** (scale - 6)
    return datetime.timedelta(microseconds=micro)


def _plp(r):
    total = r.u64()
    if total == 0xFFFFFFFFFFFFFFFF:
        return None
    parts, size = [], 0
    while True:
        n = r.u32()
        if n == 0:
            break
        size += n
        if size > MAX_VALUE:
            raise ProtocolError("value too large")
        parts.append(r.take(n))
    return b"".join(parts)


def read_value(r, ti):
    """The Python value of one typed value: int, float, Decimal, str, bytes, or None; dates as text."""
    t, n, prec, scale = ti
    if t in _FIXED or t in (0x26, 0x68, 0x6D, 0x6E, 0x6F, 0x24):
        if t not in _FIXED:
            n = r.u8()
            if n == 0:
                return None
        data = r.take(n)
        if t in (0x30, 0x32, 0x34, 0x38, 0x7F, 0x26, 0x68):
            return int.from_bytes(data, "little", signed=t not in (0x30,) and not (t == 0x26 and n == 1))
        if t in (0x3B, 0x3E, 0x6D):
            return struct.unpack("<f" if n == 4 else "<d", data)[0]
        if t in (0x3C, 0x7A, 0x6E):
            if n == 4:
                return decimal.Decimal(struct.unpack("<i", data)[0]) / 10000
            hi, lo = struct.unpack("<iI", data)
            return decimal.Decimal((hi << 32) | lo) / 10000
        if t in (0x3A, 0x3D, 0x6F):
            if n == 4:
                days, minutes = struct.unpack("<HH", data)
                return _fmt_dt(EPOCH_1900 + datetime.timedelta(days=days, minutes=minutes))
            days, ticks = struct.unpack("<iI", data)
            return _fmt_dt(EPOCH_1900 + datetime.timedelta(days=days, milliseconds=round(ticks * 10 / 3)))
        if t == 0x24:
            return str(uuid.UUID(bytes_le=data)).upper()
        return None
    if t in (0x6A, 0x6C, 0x37, 0x3F):
        n = r.u8()
        if n == 0:
            return None
        sign = r.u8()
        mag = int.from_bytes(r.take(n - 1), "little")
        d = decimal.Decimal(mag).scaleb(-scale)
        return d if sign else -d
    if t in (0xE7, 0xEF, 0xA7, 0xAF, 0xA5, 0xAD):
        if n == 0xFFFF:
            data = _plp(r)
        else:
            m = r.u16()
            data = None if m == 0xFFFF else r.take(m)
        if data is None:
            return None
        if t in (0xE7, 0xEF):
            return data.decode("utf-16-le", errors="replace")
        if t in (0xA7, 0xAF):
            return data.decode("cp1252", errors="replace")
        return bytes(data)
    if t in (0x63, 0x23, 0x22):
        m = r.u32()
        if m == 0xFFFFFFFF:
            return None
        if m > MAX_VALUE:
            raise ProtocolError("value too large")
        data = r.take(m)
        return data.decode("utf-16-le", errors="replace") if t == 0x63 else \
            data.decode("cp1252", errors="replace") if t == 0x23 else bytes(data)
    if t == 0x28:
        m = r.u8()
        if m == 0:
            return None
        days = int.from_bytes(r.take(3), "little")
        return (EPOCH_0001 + datetime.timedelta(days=days)).isoformat()
    if t in (0x29, 0x2A, 0x2B):
        m = r.u8()
        if m == 0:
            return None
        data = r.take(m)
        tlen = {0: 3, 1: 3, 2: 3, 3: 4, 4: 4, 5: 5, 6: 5, 7: 5}.get(scale, 5)
        tm = _time_of(data[:tlen], scale)
        if t == 0x29:
            return str((datetime.datetime.min + tm).time())
        days = int.from_bytes(data[tlen:tlen + 3], "little")
        d = datetime.datetime.combine(EPOCH_0001 + datetime.timedelta(days=days), datetime.time()) + tm
        return _fmt_dt(d)
    raise ProtocolError("type 0x%02X is not supported" % t)
