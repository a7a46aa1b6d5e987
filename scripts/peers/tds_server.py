#!/usr/bin/python3
"""A loopback SQL Server stand-in for the tests: TDS 7.4 as FreeTDS's ODBC driver speaks it, one
SQLite file behind each database, and the administration statements (CREATE/DROP/attach/detach,
backup devices, BACKUP/RESTORE with their progress messages) simulated on a catalog it keeps in its
state folder. Server-side paths are Windows paths mapped below STATE/fs (case-insensitive).
  tds_server.py STATE_DIR USER PASSWORD_FILE      prints the port on its first line
Test switches inside a statement's text: /*vx:delay=SECONDS*/ waits before replying, /*vx:drop*/
closes the connection, /*vx:drop-once=KEY*/ does so the first time KEY is seen."""
import datetime
import json
import os
import queue
import re
import socket
import struct
import sys
import threading
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tds_lite as lite  # noqa: E402
import tds_sql as tsql  # noqa: E402
import tds_wire as w  # noqa: E402
from tds_sql import SqlError, sig, unquote  # noqa: E402

SERVER_NAME = "VXTDS"
DATA_ROOT = "C:\\Program Files\\Microsoft SQL Server\\MSSQL"
SYSTEM_DBS = [("master", "master.mdf", "mastlog.ldf"), ("tempdb", "tempdb.mdf", "templog.ldf"),
              ("model", "model.mdf", "modellog.ldf"), ("msdb", "MSDBData.mdf", "MSDBLog.ldf")]
BACKUP_MAGIC = b"VXTDSBAK"


def log(*a):
    print(*a, file=sys.stderr, flush=True)


class Cancelled(Exception):
    pass


class Dropped(Exception):
    pass


# --- catalog

class Catalog:
    def __init__(self, state):
        self.state = state
        self.fs = os.path.join(state, "fs")
        self.file = os.path.join(state, "catalog.json")
        self.lock = threading.RLock()
        self.dbs, self.devices, self.next_id = {}, {}, 5
        if os.path.exists(self.file):
            with open(self.file) as f:
                d = json.load(f)
            self.dbs, self.devices, self.next_id = d["dbs"], d["devices"], d["next_id"]
        else:
            for folder in ("DATA", "Backup", "LOG"):
                os.makedirs(self.host(DATA_ROOT + "\\" + folder), exist_ok=True)
            for n, (name, mdf, ldf) in enumerate(SYSTEM_DBS, 1):
                files = [{"name": name if name != "msdb" else "MSDBData", "physical": DATA_ROOT + "\\DATA\\" + mdf, "type": 0},
                         {"name": (name if name != "msdb" else "MSDB") + "log", "physical": DATA_ROOT + "\\DATA\\" + ldf, "type": 1}]
                self.dbs[name] = {"name": name, "id": n, "files": files, "created": now_text()}
                make_files(self, files)
            self.save()

    def save(self):
        tmp = self.file + ".tmp"
        with open(tmp, "w") as f:
            json.dump({"dbs": self.dbs, "devices": self.devices, "next_id": self.next_id}, f)
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, self.file)

    def host(self, winpath):
        """The file below STATE/fs for a Windows path, or None when it is not an absolute drive path."""
        p = winpath.strip().replace("/", "\\")
        if len(p) < 3 or not p[0].isalpha() or p[1:3] != ":\\":
            return None
        parts = [x for x in p[3:].split("\\") if x not in ("", ".")]
        if any(x == ".." for x in parts):
            return None
        return os.path.join(self.fs, p[0].lower(), *[x.lower() for x in parts])

    def get(self, name):
        return self.dbs.get((name or "").lower())

    def data_file(self, name):
        d = self.get(name)
        return self.host(next(f["physical"] for f in d["files"] if f["type"] == 0))


def now_text():
    return datetime.datetime.now().strftime("%Y-%m-%d %H:%M:%S.%f")[:-3]


def remove_files(host, suffixes):
    """Removes a data file and its companions; one already gone (SQLite removes -wal and -shm as
    the last handle closes) is not an error."""
    for extra in suffixes:
        try:
            os.remove(host + extra)
        except FileNotFoundError:
            pass


def make_files(cat, files):
    for f in files:
        path = cat.host(f["physical"])
        if f["type"] == 0:
            db = lite.Db(path)
            db.run("PRAGMA journal_mode=WAL")
            db.close()
        else:
            with open(path, "wb") as out:
                out.write(b"VXTDS log file\n")


# --- server

class Server:
    def __init__(self, state, user, password):
        self.state = state
        self.users = {user.lower(): (user, password)}
        self.catalog = Catalog(state)
        self.sessions = set()
        self.lock = threading.RLock()
        self.fired = set()
        self.next_spid = 51
        self.next_handle = 1

    def spid(self):
        with self.lock:
            self.next_spid += 1
            return self.next_spid

    def users_of(self, dbname):
        low = dbname.lower()
        with self.lock:
            return [s for s in self.sessions if s.database.lower() == low or low in s.attached]


# --- session

class Response:
    def __init__(self):
        self.parts = []

    def add(self, b):
        self.parts.append(b)

    def done(self, token, status, curcmd, count=0):
        self.parts.append([token, status, curcmd, count])

    def info(self, number, text, cls=0, state=1):
        self.parts.append(w.message(False, number, state, cls, text, SERVER_NAME))

    def error(self, e, proc=""):
        # Errors the server reports before the one that ends the statement (5074 before 4922).
        for b in getattr(e, "before", ()):
            self.parts.append(w.message(True, b.number, b.state, b.cls, b.message, SERVER_NAME, proc))
        self.parts.append(w.message(True, e.number, e.state, e.cls, e.message, SERVER_NAME, proc))

    def bytes(self, attn=False):
        dones = [p for p in self.parts if isinstance(p, list)]
        if not dones or attn:
            self.done(w.DONE, w.DONE_ATTN if attn else 0, 0)
            dones = [p for p in self.parts if isinstance(p, list)]
        last = dones[-1]
        out = []
        for p in self.parts:
            if isinstance(p, list):
                token, status, cmd, count = p
                if p is not last:
                    status |= w.DONE_MORE
                elif p is last:
                    status &= ~w.DONE_MORE
                out.append(w.done(token, status, cmd, count))
            else:
                out.append(p)
        return b"".join(out)


class Session:
    def __init__(self, server, conn, login, spid):
        self.server, self.conn, self.login, self.spid = server, conn, login, spid
        self.database = "master"
        self.db = None
        self.attached = {}
        self.trancount = 0
        self.implicit = False
        self.browse = False
        self.nocount = False
        self.identity = None
        self.rowcount = 0
        self.prepared = {}
        self.tran_id = 0

    # databases
    def use(self, name, resp):
        d = self.server.catalog.get(name)
        if d is None:
            raise SqlError(911, "Database '%s' does not exist. Make sure that the name is entered correctly." % name)
        if self.trancount:
            raise SqlError(3902, "USE cannot be used within a transaction.")
        self.close_db()
        old = self.database
        self.database = d["name"]
        self.open_db()
        resp.add(w.envchange(1, self.database, old))
        resp.info(5701, "Changed database context to '%s'." % self.database)

    def open_db(self):
        self.db = lite.Db(self.server.catalog.data_file(self.database))
        self.db.run("PRAGMA journal_mode=WAL")
        self.db.run("ATTACH DATABASE ':memory:' AS sys")

    def close_db(self):
        if self.db:
            self.db.close()
        self.db = None
        self.attached = {}

    def attach(self, name):
        low = name.lower()
        if low in self.attached:
            return self.attached[low]
        d = self.server.catalog.get(name)
        if d is None:
            raise SqlError(911, "Database '%s' does not exist. Make sure that the name is entered correctly." % name)
        schema = "db_" + low
        self.run_sqlite("ATTACH DATABASE @f AS %s" % tsql.qident(schema), {"f": self.server.catalog.data_file(name)})
        self.attached[low] = schema
        return schema

    def context(self, variables):
        names = {"objects": self.objects_sql,
                 "db_id": lambda n: (self.server.catalog.get(n) or {}).get("id"),
                 "db_name": lambda n: next((d["name"] for d in self.server.catalog.dbs.values() if str(d["id"]) == str(n)), None),
                 "serverproperty": self.serverproperty}
        return tsql.Context(self.database, names, variables, self.attach, self.identity, self.trancount, self.rowcount,
                            self.login, self.spid, SERVER_NAME)

    def has_table(self, name):
        return bool(self.db.run("SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = @n", {"n": name})[1])

    def objects_sql(self):
        """Ids and names of the database's objects: tables and views by their row in the schema,
        procedures and constraints by theirs (1000000 and 2000000 on)."""
        parts = ["SELECT rowid AS id, name FROM main.sqlite_master WHERE type IN ('table','view')"]
        if self.has_table("vx_procedures"):
            parts.append("SELECT 1000000 + rowid, name FROM main.vx_procedures")
        if self.has_table("vx_constraints"):
            parts.append("SELECT 2000000 + rowid, name FROM main.vx_constraints")
        return " UNION ALL ".join(parts)

    def serverproperty(self, name):
        n = (name or "").lower()
        return {"servername": SERVER_NAME, "machinename": SERVER_NAME, "productversion": "15.0.2000.5",
                "edition": "Developer Edition (64-bit)", "instancedefaultdatapath": DATA_ROOT + "\\DATA\\",
                "instancedefaultlogpath": DATA_ROOT + "\\DATA\\", "collation": "SQL_Latin1_General_CP1_CI_AS",
                "engineedition": 3, "productlevel": "RTM"}.get(n)

    # sqlite with lock waits and cancellation
    def run_sqlite(self, sql, params=None):
        start = time.monotonic()
        while True:
            if self.conn.cancelled():
                raise Cancelled()
            try:
                return self.db.run(sql, params)
            except lite.Error as e:
                code = e.code & 0xFF
                if code == lite.INTERRUPT:
                    raise Cancelled()
                if code in (lite.BUSY, lite.LOCKED):
                    if time.monotonic() - start > 60:
                        raise SqlError(1222, "Lock request time out period exceeded.")
                    time.sleep(0.02)
                    continue
                raise map_sqlite_error(e.message)

    # transactions
    def begin(self, resp):
        if self.trancount == 0:
            self.run_sqlite("BEGIN")
            self.tran_id += 1
            resp.add(w.envchange(8, struct.pack("<Q", (self.spid << 32) | self.tran_id), b""))
        self.trancount += 1

    def commit(self, resp):
        if self.trancount == 0:
            raise SqlError(3902, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.")
        self.trancount -= 1
        if self.trancount == 0:
            if self.db.in_transaction():
                self.run_sqlite("COMMIT")
            resp.add(w.envchange(9, b"", struct.pack("<Q", (self.spid << 32) | self.tran_id)))

    def rollback(self, resp, name=None):
        if self.trancount == 0:
            raise SqlError(3903, "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.")
        if name:
            self.run_sqlite("ROLLBACK TO %s" % tsql.qident(name))
            return
        self.trancount = 0
        if self.db.in_transaction():
            self.run_sqlite("ROLLBACK")
        resp.add(w.envchange(10, b"", struct.pack("<Q", (self.spid << 32) | self.tran_id)))

    def txstatus(self):
        return w.DONE_INXACT if self.trancount else 0

    # batches
    def run_batch(self, sql, params, resp, in_proc=False):
        """Runs a T-SQL batch; errors become ERROR tokens (a compile error ends the batch)."""
        marker = re.findall(r"/\*vx:([\w-]+)(?:=([^*]*))?\*/", sql)
        for key, arg in marker:
            if key == "delay":
                self.conn.sleep(float(arg))
            elif key == "drop":
                raise Dropped()
            elif key == "drop-once":
                with self.server.lock:
                    first = arg not in self.server.fired
                    self.server.fired.add(arg)
                if first:
                    raise Dropped()
        variables = dict(params)
        try:
            statements = tsql.split_batch(sql)
        except SqlError as e:
            resp.error(e)
            resp.done(w.DONEINPROC if in_proc else w.DONE, w.DONE_ERROR | self.txstatus(), 0)
            return False
        ok = True
        for st in statements:
            try:
                self.statement(st, variables, resp, in_proc)
            except (Cancelled, Dropped):
                raise
            except SqlError as e:
                ok = False
                resp.error(e)
                resp.done(w.DONEINPROC if in_proc else w.DONE, w.DONE_ERROR | self.txstatus(), 0)
                if e.number in (102, 105, 156, 137, 2812):
                    break
        return ok

    def statement(self, tokens, variables, resp, in_proc):
        s = sig(tokens)
        if not s:
            return
        done_tok = w.DONEINPROC if in_proc else w.DONE
        head = s[0].up
        words = [t.up for t in s]
        if head == "SET":
            return self.set_statement(s, variables, resp, done_tok)
        if head == "DECLARE":
            i = 1
            while i < len(s):
                if s[i].kind == "var":
                    name = s[i].text[1:].lower()
                    j = i + 1
                    depth = 0
                    while j < len(s) and not (depth == 0 and s[j].text in ("=", ",")):
                        depth += s[j].text == "("
                        depth -= s[j].text == ")"
                        j += 1
                    variables[name] = None
                    if j < len(s) and s[j].text == "=":
                        k = j + 1
                        depth = 0
                        while k < len(s) and not (depth == 0 and s[k].text == ","):
                            depth += s[k].text == "("
                            depth -= s[k].text == ")"
                            k += 1
                        variables[name] = self.scalar(s[j + 1:k], variables)
                        j = k
                    i = j + 1
                else:
                    i += 1
            return resp.done(done_tok, self.txstatus(), 0)
        if head == "USE":
            self.use(unquote(s[1]), resp)
            return resp.done(done_tok, self.txstatus(), 0)
        if head == "PRINT":
            resp.info(0, str(self.scalar(s[1:], variables)))
            return resp.done(done_tok, self.txstatus(), 0)
        if head == "WAITFOR":
            if len(s) >= 3 and s[1].up == "DELAY":
                v = unquote(s[2]) if s[2].kind in ("str", "nstr") else str(variables.get(s[2].text[1:].lower(), ""))
                parts = [float(x) for x in v.split(":")]
                while len(parts) < 3:
                    parts.insert(0, 0.0)
                self.conn.sleep(parts[0] * 3600 + parts[1] * 60 + parts[2])
            return resp.done(done_tok, self.txstatus(), 0)
        if head == "BEGIN" and len(s) >= 2 and s[1].up in ("TRAN", "TRANSACTION"):
            self.begin(resp)
            return resp.done(done_tok, self.txstatus(), 0)
        if head == "COMMIT":
            self.commit(resp)
            return resp.done(done_tok, self.txstatus(), 0)
        if head == "ROLLBACK":
            name = unquote(s[2]) if len(s) >= 3 and s[1].up in ("TRAN", "TRANSACTION") else None
            self.rollback(resp, name)
            return resp.done(done_tok, self.txstatus(), 0)
        if head == "SAVE":
            self.run_sqlite("SAVEPOINT %s" % tsql.qident(unquote(s[2])))
            return resp.done(done_tok, self.txstatus(), 0)
        if head == "IF":
            return self.if_statement(s, variables, resp, in_proc)
        if head in ("EXEC", "EXECUTE"):
            return self.exec_statement(s, variables, resp, in_proc)
        if head in ("CREATE", "ALTER") and len(s) > 2 and s[1].up in ("PROCEDURE", "PROC"):
            self.create_procedure(tokens, s, head == "ALTER")
            return resp.done(done_tok, self.txstatus(), 0)
        if head == "DROP" and len(s) > 2 and s[1].up in ("PROCEDURE", "PROC"):
            self.drop_procedure(s)
            return resp.done(done_tok, self.txstatus(), 0)
        if head == "CREATE" and len(s) > 1 and s[1].up == "DATABASE":
            self.create_database(s, variables, resp)
            return resp.done(done_tok, self.txstatus(), 0)
        if head == "DROP" and len(s) > 1 and s[1].up == "DATABASE":
            self.drop_database(s, variables, resp)
            return resp.done(done_tok, self.txstatus(), 0)
        if head == "ALTER" and len(s) > 1 and s[1].up == "DATABASE":
            return resp.done(done_tok, self.txstatus(), 0)
        if head == "BACKUP":
            self.backup(s, variables, resp)
            return resp.done(done_tok, self.txstatus(), 0)
        if head == "RESTORE":
            self.restore(s, variables, resp)
            return resp.done(done_tok, self.txstatus(), 0)
        return self.sql_statement(tokens, s, variables, resp, done_tok)

    def scalar(self, tokens, variables):
        ctx = self.context(variables)
        sql = tsql.translate(tokens, ctx)
        if ctx.uses_sys:
            self.refresh_sys()
        cols, rows, _ = self.run_sqlite("SELECT " + sql, variables)
        return rows[0][0] if rows else None

    def set_statement(self, s, variables, resp, done_tok):
        if len(s) >= 2 and s[1].kind == "var":
            variables[s[1].text[1:].lower()] = self.scalar(s[3:], variables)
            return resp.done(done_tok, self.txstatus(), 0)
        opt = s[1].up if len(s) > 1 else ""
        on = s[-1].up == "ON"
        if opt == "NO_BROWSETABLE":
            self.browse = on
        elif opt == "IMPLICIT_TRANSACTIONS":
            self.implicit = on
        elif opt == "NOCOUNT":
            self.nocount = on
        return resp.done(done_tok, self.txstatus(), 0)

    def if_statement(self, s, variables, resp, in_proc):
        # IF <condition> <statement> [ELSE <statement>]: the condition ends where a statement begins.
        depth, k = 0, 1
        while k < len(s):
            depth += s[k].text == "("
            depth -= s[k].text == ")"
            if depth == 0 and s[k].kind == "word" and s[k].up in tsql._STARTERS and k > 1:
                break
            k += 1
        end = tsql._statement_end(s, k) if k < len(s) else k
        rest, other = s[k:end], []
        e = end
        if e < len(s) and s[e].text == ";":
            e += 1
        if e < len(s) and s[e].up == "ELSE":
            other = s[e + 1:]
        ctx = self.context(variables)
        csql = tsql.translate(s[1:k], ctx)
        if ctx.uses_sys:
            self.refresh_sys()
        _, rows, _ = self.run_sqlite("SELECT CASE WHEN " + csql + " THEN 1 ELSE 0 END", variables)
        chosen = rest if rows and rows[0][0] else other
        if chosen and chosen[0].up == "BEGIN" and (len(chosen) < 2 or chosen[1].up not in ("TRAN", "TRANSACTION")):
            chosen = chosen[1:-1] if chosen[-1].up == "END" else chosen[1:]
        if not chosen:
            return resp.done(w.DONEINPROC if in_proc else w.DONE, self.txstatus(), 0)
        for st in tsql.split_batch(" ".join(t.text for t in chosen)):
            self.statement(st, variables, resp, in_proc)

    def refresh_sys(self):
        cat = self.server.catalog
        rows_db = sorted(cat.dbs.values(), key=lambda d: d["id"])
        stmts = [
            "DROP TABLE IF EXISTS sys.databases",
            "CREATE TABLE sys.databases (name NVARCHAR(128), database_id INT, state INT, state_desc NVARCHAR(60), "
            "create_date DATETIME, compatibility_level INT, user_access INT, user_access_desc NVARCHAR(60), "
            "recovery_model_desc NVARCHAR(60))",
            "DROP TABLE IF EXISTS sys.master_files",
            "CREATE TABLE sys.master_files (database_id INT, file_id INT, type INT, type_desc NVARCHAR(60), name NVARCHAR(128), "
            "physical_name NVARCHAR(260), state INT, size INT)",
            "DROP TABLE IF EXISTS sys.sysdatabases",
            "CREATE TABLE sys.sysdatabases (name NVARCHAR(128), dbid INT, filename NVARCHAR(260), crdate DATETIME)",
            "DROP TABLE IF EXISTS sys.backup_devices",
            "CREATE TABLE sys.backup_devices (name NVARCHAR(128), type INT, type_desc NVARCHAR(60), physical_name NVARCHAR(260))",
            "DROP TABLE IF EXISTS sys.tables",
            "CREATE TABLE sys.tables (name NVARCHAR(128), object_id INT, type NVARCHAR(2))",
            "DROP TABLE IF EXISTS sys.objects",
            "CREATE TABLE sys.objects (name NVARCHAR(128), object_id INT, type NVARCHAR(2), parent_object_id INT)",
            "DROP TABLE IF EXISTS sys.sysobjects",
            "CREATE TABLE sys.sysobjects (name NVARCHAR(128), id INT, xtype NVARCHAR(2), parent_obj INT)",
            "DROP TABLE IF EXISTS sys.columns",
            "CREATE TABLE sys.columns (object_id INT, name NVARCHAR(128), column_id INT)",
            "DROP TABLE IF EXISTS sys.default_constraints",
            "CREATE TABLE sys.default_constraints (name NVARCHAR(128), object_id INT, parent_object_id INT, parent_column_id INT, "
            "definition NVARCHAR(4000), type NVARCHAR(2))",
            "DROP TABLE IF EXISTS sys.check_constraints",
            "CREATE TABLE sys.check_constraints (name NVARCHAR(128), object_id INT, parent_object_id INT, parent_column_id INT, "
            "definition NVARCHAR(4000), type NVARCHAR(2))",
            "DROP TABLE IF EXISTS sys.foreign_keys",
            "CREATE TABLE sys.foreign_keys (name NVARCHAR(128), object_id INT, parent_object_id INT, referenced_object_id INT, "
            "delete_referential_action_desc NVARCHAR(60), update_referential_action_desc NVARCHAR(60), type NVARCHAR(2))",
            "DROP TABLE IF EXISTS sys.foreign_key_columns",
            "CREATE TABLE sys.foreign_key_columns (constraint_object_id INT, constraint_column_id INT, parent_object_id INT, "
            "parent_column_id INT, referenced_object_id INT, referenced_column_id INT)",
            "DROP TABLE IF EXISTS sys.key_constraints",
            "CREATE TABLE sys.key_constraints (name NVARCHAR(128), object_id INT, parent_object_id INT, type NVARCHAR(2), "
            "unique_index_id INT)",
            "DROP TABLE IF EXISTS sys.indexes",
            "CREATE TABLE sys.indexes (object_id INT, name NVARCHAR(128), index_id INT, type INT, is_unique BIT, "
            "is_primary_key BIT, is_unique_constraint BIT)",
            "DROP TABLE IF EXISTS sys.index_columns",
            "CREATE TABLE sys.index_columns (object_id INT, index_id INT, index_column_id INT, column_id INT, key_ordinal INT)",
            "DROP TABLE IF EXISTS sys.is_tables",
            "CREATE TABLE sys.is_tables (TABLE_CATALOG NVARCHAR(128), TABLE_SCHEMA NVARCHAR(128), TABLE_NAME NVARCHAR(128), "
            "TABLE_TYPE NVARCHAR(10))",
            "DROP TABLE IF EXISTS sys.is_columns",
            "CREATE TABLE sys.is_columns (TABLE_CATALOG NVARCHAR(128), TABLE_SCHEMA NVARCHAR(128), TABLE_NAME NVARCHAR(128), "
            "COLUMN_NAME NVARCHAR(128), ORDINAL_POSITION INT, DATA_TYPE NVARCHAR(128), IS_NULLABLE NVARCHAR(3), "
            "CHARACTER_MAXIMUM_LENGTH INT, NUMERIC_PRECISION INT, NUMERIC_SCALE INT)",
        ]
        for st in stmts:
            self.db.run(st)
        for d in rows_db:
            self.db.run("INSERT INTO sys.databases VALUES (@n, @i, 0, 'ONLINE', @c, 150, 0, 'MULTI_USER', 'SIMPLE')",
                        {"n": d["name"], "i": d["id"], "c": d["created"]})
            data = next(f for f in d["files"] if f["type"] == 0)
            self.db.run("INSERT INTO sys.sysdatabases VALUES (@n, @i, @f, @c)",
                        {"n": d["name"], "i": d["id"], "f": data["physical"], "c": d["created"]})
            for n, f in enumerate(d["files"], 1):
                self.db.run("INSERT INTO sys.master_files VALUES (@d, @i, @t, @td, @n, @p, 0, 128)",
                            {"d": d["id"], "i": n, "t": f["type"], "td": "ROWS" if f["type"] == 0 else "LOG",
                             "n": f["name"], "p": f["physical"]})
        for dev in cat.devices.values():
            self.db.run("INSERT INTO sys.backup_devices VALUES (@n, 2, 'DISK', @p)", {"n": dev["name"], "p": dev["physical"]})
        _, rows, _ = self.db.run("SELECT name, rowid, type FROM main.sqlite_master WHERE type IN ('table', 'view') "
                                 "AND name NOT LIKE 'sqlite_%' AND name NOT IN ('vx_procedures', 'vx_constraints', 'vx_extprops')")
        if self.db.run("SELECT 1 FROM main.sqlite_master WHERE name = 'vx_procedures'")[1]:
            for name, oid in self.db.run("SELECT name, rowid FROM main.vx_procedures")[1]:
                self.db.run("INSERT INTO sys.objects VALUES (@n, @i, 'P', 0)", {"n": name, "i": 1000000 + oid})
                self.db.run("INSERT INTO sys.sysobjects VALUES (@n, @i, 'P', 0)", {"n": name, "i": 1000000 + oid})
        table_ids, column_ids = {}, {}
        for name, oid, typ in rows:
            t = "U" if typ == "table" else "V"
            table_ids[name.lower()] = oid
            if typ == "table":
                self.db.run("INSERT INTO sys.tables VALUES (@n, @i, 'U')", {"n": name, "i": oid})
            self.db.run("INSERT INTO sys.objects VALUES (@n, @i, @t, 0)", {"n": name, "i": oid, "t": t})
            self.db.run("INSERT INTO sys.sysobjects VALUES (@n, @i, @t, 0)", {"n": name, "i": oid, "t": t})
            self.db.run("INSERT INTO sys.is_tables VALUES (@c, 'dbo', @n, @t)",
                        {"c": self.database, "n": name, "t": "BASE TABLE" if typ == "table" else "VIEW"})
            _, cols, _ = self.db.run("SELECT cid, name, type, \"notnull\" FROM pragma_table_info(@n)", {"n": name})
            for cid, cname, ctype, nn in cols:
                column_ids[(name.lower(), cname.lower())] = cid + 1
                self.db.run("INSERT INTO sys.columns VALUES (@o, @n, @i)", {"o": oid, "n": cname, "i": cid + 1})
                size = re.match(r"[^(]*\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\)", ctype or "")
                declared = re.sub(r"\s+", " ", (ctype or "").split("(")[0].strip().lower())
                base = tsql.SYNONYMS.get(declared, declared)
                if base == "float" and size and int(size.group(1)) <= 24:
                    base = "real"
                length = int(size.group(1)) if size and base in ("char", "varchar", "nchar", "nvarchar", "binary", "varbinary") else None
                if declared == "sysname":
                    length = 128
                if base.endswith("_max"):
                    base, length = base[:-4], -1
                decimal = base in ("decimal", "numeric")
                self.db.run("INSERT INTO sys.is_columns VALUES (@c, 'dbo', @t, @n, @p, @d, @u, @l, @pr, @sc)",
                            {"c": self.database, "t": name, "n": cname, "p": cid + 1,
                             "d": base, "u": "NO" if nn else "YES", "l": length,
                             "pr": (int(size.group(1)) if size else 18) if decimal else None,
                             "sc": (int(size.group(2) or 0) if size else 0) if decimal else None})
            # The table's own indexes (CREATE INDEX), numbered from 3000000 by their rowid.
            if typ == "table":
                for iname, irow, isql in self.db.run("SELECT name, rowid, sql FROM main.sqlite_master WHERE type = 'index' "
                                                     "AND sql IS NOT NULL AND tbl_name = @n", {"n": name})[1]:
                    unique = 1 if re.match(r"\s*CREATE\s+UNIQUE\b", isql or "", re.I) else 0
                    self.db.run("INSERT INTO sys.indexes VALUES (@o, @n, @x, 2, @u, 0, 0)",
                                {"o": oid, "n": iname, "x": 3000000 + irow, "u": unique})
                    for seqno, icol in self.db.run("SELECT seqno, name FROM pragma_index_info(@i)", {"i": iname})[1]:
                        self.db.run("INSERT INTO sys.index_columns VALUES (@o, @x, @k, @c, @k)",
                                    {"o": oid, "x": 3000000 + irow, "k": seqno + 1,
                                     "c": column_ids.get((name.lower(), (icol or "").lower()), 0)})
        if self.has_table("vx_constraints"):
            for cid, name, tbl, typ, col, definition, cols, ref_tbl, ref_cols, on_delete, on_update in self.db.run(
                    "SELECT rowid, name, tbl, type, col, definition, cols, ref_tbl, ref_cols, on_delete, on_update "
                    "FROM main.vx_constraints")[1]:
                oid, parent = 2000000 + cid, table_ids.get((tbl or "").lower(), 0)
                self.db.run("INSERT INTO sys.objects VALUES (@n, @i, @t, @p)", {"n": name, "i": oid, "t": typ, "p": parent})
                self.db.run("INSERT INTO sys.sysobjects VALUES (@n, @i, @t, @p)", {"n": name, "i": oid, "t": typ, "p": parent})
                pcol = column_ids.get(((tbl or "").lower(), (col or "").lower()), 0)
                if typ == "D":
                    self.db.run("INSERT INTO sys.default_constraints VALUES (@n, @i, @p, @c, @d, 'D')",
                                {"n": name, "i": oid, "p": parent, "c": pcol, "d": definition})
                elif typ == "C":
                    self.db.run("INSERT INTO sys.check_constraints VALUES (@n, @i, @p, @c, @d, 'C')",
                                {"n": name, "i": oid, "p": parent, "c": pcol, "d": definition})
                elif typ in ("PK", "UQ"):
                    # Each key's index, numbered after the constraint.
                    self.db.run("INSERT INTO sys.key_constraints VALUES (@n, @i, @p, @t, @x)",
                                {"n": name, "i": oid, "p": parent, "t": typ, "x": cid})
                    self.db.run("INSERT INTO sys.indexes VALUES (@p, @n, @x, @k, 1, @pk, @uq)",
                                {"p": parent, "n": name, "x": cid, "k": 1 if typ == "PK" else 2,
                                 "pk": 1 if typ == "PK" else 0, "uq": 1 if typ == "UQ" else 0})
                    for k, a in enumerate((cols or "").split("\x1f"), 1):
                        self.db.run("INSERT INTO sys.index_columns VALUES (@o, @x, @k, @c, @k)",
                                    {"o": parent, "x": cid, "k": k, "c": column_ids.get(((tbl or "").lower(), a.lower()), 0)})
                elif typ == "F":
                    ref = table_ids.get((ref_tbl or "").lower(), 0)
                    self.db.run("INSERT INTO sys.foreign_keys VALUES (@n, @i, @p, @r, @d, @u, 'F')",
                                {"n": name, "i": oid, "p": parent, "r": ref, "d": on_delete, "u": on_update})
                    for k, (a, b) in enumerate(zip((cols or "").split("\x1f"), (ref_cols or "").split("\x1f")), 1):
                        self.db.run("INSERT INTO sys.foreign_key_columns VALUES (@i, @k, @p, @pc, @r, @rc)",
                                    {"i": oid, "k": k, "p": parent, "pc": column_ids.get(((tbl or "").lower(), a.lower()), 0),
                                     "r": ref, "rc": column_ids.get(((ref_tbl or "").lower(), b.lower()), 0)})

    # plain SQL on SQLite
    def sql_statement(self, tokens, s, variables, resp, done_tok):
        head = s[0].up
        ctx = self.context(variables)
        after = None
        if head in ("ALTER", "CREATE", "DROP") and len(s) > 4 and s[1].up == "TABLE" and s[3].text == ".":
            # [dbo].[T]: the table by its own name
            k = 2
            while k + 2 < len(s) and s[k + 1].text == ".":
                k += 2
            named = tsql.Tok("brk", "[" + unquote(s[k]).replace("]", "]]") + "]")
            tokens = tokens[:tokens.index(s[2])] + [named] + tokens[tokens.index(s[k]) + 1:]
            s = s[:2] + [named] + s[k + 1:]
        if head == "CREATE" and len(s) > 1 and s[1].up == "TABLE":
            table = unquote(s[2])
            found = tsql.table_constraints(tokens, table)
            self.check_constraint_names(found)
            sql = tsql.translate_create_table(tokens, ctx)
            after = lambda: self.register_constraints(found, table)
        elif head == "DROP" and len(s) > 2 and s[1].up == "TABLE":
            sql = tsql.translate(tokens, ctx)
            table = unquote(s[-1])
            after = lambda: self.has_table("vx_constraints") and self.run_sqlite(
                "DELETE FROM main.vx_constraints WHERE tbl = @t COLLATE NOCASE", {"t": table})
        elif head == "ALTER" and len(s) > 4 and s[1].up == "TABLE" and s[3].up == "DROP" and s[4].up == "CONSTRAINT":
            self.drop_constraints(unquote(s[2]), [unquote(t) for t in s[5:] if t.text != ","])
            return resp.done(done_tok, self.txstatus(), 0)
        elif head == "DROP" and len(s) > 4 and s[1].up == "INDEX" and s[3].up == "ON":
            # DROP INDEX name ON table: SQLite names the index alone.
            sql = "DROP INDEX \"%s\"" % unquote(s[2]).replace('"', '""')
        elif head == "CREATE" and any(t.up == "INDEX" for t in s[:4]):
            # The script generator's index options and file group go; SQLite names the table bare.
            body = re.sub(r"(?i)\bWITH\s*\([^)]*\)|\bON\s+\[PRIMARY\]|(\[dbo\]|\bdbo)\s*\.\s*", "",
                          tsql.text([t for t in tokens if t.up not in ("CLUSTERED", "NONCLUSTERED")]))
            sql = tsql.translate(tsql.tokenize(body), ctx)
        elif head == "ALTER" and len(s) > 5 and s[1].up == "TABLE" and s[3].up == "ALTER" and s[4].up == "COLUMN":
            self.alter_column(unquote(s[2]), tsql.text(tokens[tokens.index(s[5]):]), ctx)
            return resp.done(done_tok, self.txstatus(), 0)
        elif head == "ALTER" and len(s) > 4 and s[1].up == "TABLE" and s[3].up in ("CHECK", "NOCHECK") and s[4].up == "CONSTRAINT":
            return resp.done(done_tok, self.txstatus(), 0)   # constraints are not enforced after the fact
        elif head == "ALTER" and len(s) > 3 and s[1].up == "TABLE" and self.alter_add_at(s) and (len(s) <= self.alter_add_at(s) + 1 or s[self.alter_add_at(s) + 1].up not in ("CONSTRAINT", "PRIMARY", "FOREIGN", "UNIQUE", "CHECK", "DEFAULT")):
            self.add_columns(unquote(s[2]), s[self.alter_add_at(s) + 1:], ctx)
            return resp.done(done_tok, self.txstatus(), 0)
        elif head == "ALTER" and len(s) > 3 and s[1].up == "TABLE" and self.alter_add_at(s):
            # Table constraints added later are not enforced; they are kept, as SQL Server's
            # objects, so that one added twice is refused and the catalog views show them.
            table = unquote(s[2])
            found = [tsql.constraint(part, table) for part in tsql.split_top(s[self.alter_add_at(s) + 1:])]
            if any(c is None for c in found):
                raise SqlError(102, "Incorrect syntax near '%s'." % s[self.alter_add_at(s) + 1].text)
            self.check_constraint_names(found)
            for c in found:
                if c["type"] == "D" and self.column_default(table, c["col"]):
                    raise SqlError(1781, "Column already has a DEFAULT bound to it.")
                if c["type"] == "PK" and self.run_sqlite("SELECT 1 FROM main.vx_constraints WHERE type = 'PK' AND tbl = @t "
                                                         "COLLATE NOCASE", {"t": table})[1]:
                    raise SqlError(1779, "Table '%s' already has a primary key defined on it." % table)
            self.register_constraints(found, table)
            return resp.done(done_tok, self.txstatus(), 0)
        elif head == "TRUNCATE":
            sql = "DELETE FROM " + tsql.translate(s[2:], ctx)
        else:
            sql = tsql.translate(tokens, ctx)
        if ctx.uses_sys:
            self.refresh_sys()
        if self.implicit and self.trancount == 0 and head in ("SELECT", "INSERT", "UPDATE", "DELETE", "CREATE", "DROP", "ALTER", "TRUNCATE"):
            self.begin(resp)
        cols, rows, changes = self.run_sqlite(sql, variables)
        if after:
            after()
        if head == "INSERT":
            self.identity = self.identity_after_insert(s) if changes else None
        if cols:
            out = self.out_columns(cols, rows)
            resp.add(w.colmetadata(out))
            if self.browse and any(c.table for c in out):
                resp.add(w.browse_tokens(out))
            for r in rows:
                resp.add(w.row(out, r))
            self.rowcount = len(rows)
            return resp.done(done_tok, w.DONE_COUNT | self.txstatus(), 0xC1, len(rows))
        count = changes if head in ("INSERT", "UPDATE", "DELETE", "MERGE") else 0
        self.rowcount = count
        status = self.txstatus() | (w.DONE_COUNT if head in ("INSERT", "UPDATE", "DELETE") and not self.nocount else 0)
        return resp.done(done_tok, status, 0xC3 if head == "INSERT" else 0xC5, count)

    def table_parts(self, table):
        """The column and constraint definitions of a table as SQLite keeps them."""
        rows = self.run_sqlite("SELECT sql FROM main.sqlite_master WHERE type = 'table' AND name = @t COLLATE NOCASE", {"t": table})[1]
        if not rows:
            raise SqlError(4902, "Cannot find the object \"%s\" because it does not exist or you do not have permissions." % table)
        create = rows[0][0]
        return split_definitions(create[create.index("(") + 1:create.rindex(")")])

    def rebuild(self, table, parts):
        """The table made again with these definitions, its rows copied (all or nothing)."""
        indexes = [r[0] for r in self.run_sqlite("SELECT sql FROM main.sqlite_master WHERE type = 'index' AND tbl_name = @t "
                                                 "COLLATE NOCASE AND sql IS NOT NULL", {"t": table})[1]]
        old = [r[0] for r in self.run_sqlite("SELECT name FROM pragma_table_info(@t)", {"t": table})[1]]
        rebuilt = 'CREATE TABLE "vx_rebuild" (' + ",".join(parts) + ")"
        self.run_sqlite("SAVEPOINT vx_alter")
        try:
            self.run_sqlite(rebuilt)
            cols = ", ".join(tsql.qident(c) for c in old)
            self.run_sqlite('INSERT INTO main."vx_rebuild" (%s) SELECT %s FROM main.%s' % (cols, cols, tsql.qident(table)))
            self.run_sqlite("DROP TABLE main.%s" % tsql.qident(table))
            self.run_sqlite('ALTER TABLE main."vx_rebuild" RENAME TO %s' % tsql.qident(table))
            for sql in indexes:
                self.run_sqlite(sql)
        except BaseException:
            self.run_sqlite("ROLLBACK TO vx_alter")
            self.run_sqlite("RELEASE vx_alter")
            raise
        self.run_sqlite("RELEASE vx_alter")

    def add_columns(self, table, s, ctx):
        """ALTER TABLE t ADD c type ..., ...: each column as CREATE TABLE has it; a NOT NULL column
        without a default goes only into an empty table (SQL Server's 4901 otherwise)."""
        self.table_parts(table)
        for part in tsql.split_top(s):
            found = tsql.column_constraints(part, table)
            self.check_constraint_names(found)
            fake = tsql.translate_create_table(tsql.tokenize("CREATE TABLE x (" + tsql.compact(part) + ")"), ctx)
            newdef = fake[fake.index("(") + 1:fake.rindex(")")].strip()
            column = unquote(part[0])
            stamped = "randomblob(8)" in newdef.lower()   # a timestamp fills the rows itself
            needs_rows_filled = re.search(r"\bNOT\s+NULL\b", newdef, re.I) and not any(c["type"] == "D" for c in found) \
                and not stamped
            if stamped:
                self.rebuild(table, self.table_parts(table) + [" " + newdef])
            elif needs_rows_filled:
                if self.run_sqlite("SELECT 1 FROM main.%s LIMIT 1" % tsql.qident(table))[1]:
                    raise SqlError(4901, "ALTER TABLE only allows columns to be added that can contain nulls, or have a DEFAULT "
                                         "definition specified, or the column being added is an identity or timestamp column, or "
                                         "alternatively if none of the previous conditions are satisfied the table must be empty to "
                                         "allow addition of this column. Column '%s' cannot be added to non-empty table '%s' because "
                                         "it does not satisfy these conditions." % (column, table))
                self.rebuild(table, self.table_parts(table) + [" " + newdef])
            else:
                self.run_sqlite("ALTER TABLE main.%s ADD COLUMN %s" % (tsql.qident(table), newdef))
            self.register_constraints(found, table)

    def constraints_table(self):
        self.run_sqlite("CREATE TABLE IF NOT EXISTS main.vx_constraints (name TEXT PRIMARY KEY COLLATE NOCASE, tbl TEXT, "
                        "type TEXT, col TEXT, definition TEXT, cols TEXT, ref_tbl TEXT, ref_cols TEXT, on_delete TEXT, on_update TEXT)")

    def check_constraint_names(self, found):
        self.constraints_table()
        for c in found:
            if self.run_sqlite("SELECT 1 FROM main.vx_constraints WHERE name = @n", {"n": c["name"]})[1]:
                raise SqlError(2714, "There is already an object named '%s' in the database." % c["name"])

    def register_constraints(self, found, table):
        self.constraints_table()
        for c in found:
            self.run_sqlite("INSERT INTO main.vx_constraints VALUES (@n, @t, @y, @c, @d, @cs, @r, @rs, @od, @ou)",
                            {"n": c["name"], "t": table, "y": c["type"], "c": c["col"], "d": c["definition"],
                             "cs": "\x1f".join(c["cols"]), "r": c["ref_tbl"], "rs": "\x1f".join(c["ref_cols"]),
                             "od": c["on_delete"], "ou": c["on_update"]})

    def column_default(self, table, column):
        if not self.has_table("vx_constraints"):
            return None
        rows = self.run_sqlite("SELECT name FROM main.vx_constraints WHERE type = 'D' AND tbl = @t COLLATE NOCASE "
                               "AND col = @c COLLATE NOCASE", {"t": table, "c": column})[1]
        return rows[0][0] if rows else None

    def drop_constraints(self, table, names):
        """ALTER TABLE t DROP CONSTRAINT a[, b]: the catalog forgets them (they were never enforced)."""
        self.table_parts(table)
        for n in names:
            if not self.has_table("vx_constraints") or not self.run_sqlite(
                    "SELECT 1 FROM main.vx_constraints WHERE name = @n AND tbl = @t COLLATE NOCASE", {"n": n, "t": table})[1]:
                raise SqlError(3728, "'%s' is not a constraint." % n)
        for n in names:
            self.run_sqlite("DELETE FROM main.vx_constraints WHERE name = @n", {"n": n})

    def alter_column(self, table, definition, ctx):
        """ALTER TABLE t ALTER COLUMN c type [NOT] NULL: the table is rebuilt with the column's new
        definition and its rows copied; rows that do not convert fail the statement (8152, 8115, 515)
        and leave the table as it was."""
        column = unquote(tsql.sig(tsql.tokenize(definition))[0])
        # A default, check, foreign key, key or index on the column holds it, as in SQL Server.
        holders = []
        if self.has_table("vx_constraints"):
            for name, typ, col, definition_, cols in self.run_sqlite(
                    "SELECT name, type, col, definition, cols FROM main.vx_constraints WHERE tbl = @t COLLATE NOCASE", {"t": table})[1]:
                uses = (typ == "D" and (col or "").lower() == column.lower()) or \
                       (typ == "C" and re.search(r"(\[|\b)%s(\]|\b)" % re.escape(column), definition_ or "", re.I)) or \
                       (typ == "F" and column.lower() in [c.lower() for c in (cols or "").split("\x1f")])
                if typ in ("PK", "UQ") and column.lower() in [c.lower() for c in (cols or "").split("\x1f")]:
                    uses = True
                if uses:
                    holders.append(SqlError(5074, "The object '%s' is dependent on column '%s'." % (name, column)))
        # So does an index over it.
        for (index,) in self.run_sqlite("SELECT name FROM main.sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                                        "AND tbl_name = @t COLLATE NOCASE", {"t": table})[1]:
            if column.lower() in [r[0].lower() for r in self.run_sqlite("SELECT name FROM pragma_index_info(@i)", {"i": index})[1] if r[0]]:
                holders.append(SqlError(5074, "The index '%s' is dependent on column '%s'." % (index, column)))
        if holders:
            e = SqlError(4922, "ALTER TABLE ALTER COLUMN %s failed because one or more objects access this column." % column)
            e.before = holders
            raise e
        for cname, ctype in self.run_sqlite("SELECT name, type FROM pragma_table_info(@t)", {"t": table})[1]:
            if cname.lower() == column.lower() and re.match(r"\s*(timestamp|rowversion)\b", ctype or "", re.I):
                raise SqlError(4928, "Cannot alter column '%s' because it is 'timestamp'." % column)
        fake = tsql.translate_create_table(tsql.tokenize("CREATE TABLE x (" + definition + ")"), ctx)
        newdef = fake[fake.index("(") + 1:fake.rindex(")")].strip()
        parts = self.table_parts(table)
        found = False
        for n, part in enumerate(parts):
            first = part.strip().split(None, 1)[0] if part.strip() else ""
            if first.strip('"[]`').lower() == column.lower():
                parts[n] = " " + newdef
                found = True
        if not found:
            raise SqlError(4924, "ALTER TABLE ALTER COLUMN failed because column '%s' does not exist in table '%s'." % (column, table))
        self.rebuild(table, parts)

    @staticmethod
    def alter_add_at(s):
        """Where ADD stands in ALTER TABLE t [WITH [NO]CHECK] ADD ..., or 0."""
        if len(s) > 3 and s[3].up == "ADD":
            return 3
        if len(s) > 5 and s[3].up == "WITH" and s[4].up in ("CHECK", "NOCHECK") and s[5].up == "ADD":
            return 5
        return 0

    def identity_after_insert(self, s):
        k = 1
        if k < len(s) and s[k].up == "INTO":
            k += 1
        if k >= len(s):
            return None
        name = unquote(s[k])
        if k + 2 < len(s) and s[k + 1].text == ".":
            name = unquote(s[k + 2]) if not (k + 4 < len(s) and s[k + 3].text == ".") else unquote(s[k + 4])
        _, rows, _ = self.db.run("SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = @n COLLATE NOCASE "
                                 "AND sql LIKE '%AUTOINCREMENT%'", {"n": name})
        return self.db.last_rowid() if rows else None

    def out_columns(self, cols, rows):
        out = []
        for n, c in enumerate(cols):
            kind, size, prec, scale = column_kind(c.decltype, [r[n] for r in rows])
            oc = w.OutCol(c.name, kind, size, prec, scale, nullable=not c.notnull, identity=c.autoinc or (c.pk and c.decltype and c.decltype.upper() == "INTEGER" and kind == "int4"))
            if c.table and c.database in ("main",) or (c.table and c.database and c.database.startswith("db_")):
                oc.table = c.table
                oc.origin = c.origin
                oc.key = c.pk
                oc.updatable = not oc.identity
            out.append(oc)
        return out

    # EXEC in a batch
    def exec_statement(self, s, variables, resp, in_proc):
        i = 1
        ret_var = None
        if i + 1 < len(s) and s[i].kind == "var" and s[i + 1].text == "=":
            ret_var = s[i].text[1:].lower()
            i += 2
        name_parts = [unquote(s[i])]
        i += 1
        while i + 1 < len(s) and s[i].text == ".":
            if s[i + 1].text == ".":
                i += 1
                continue
            name_parts.append(unquote(s[i + 1]))
            i += 2
        args = []
        cur = []
        for t in s[i:] + [tsql.Tok("op", ",")]:
            if t.text == ",":
                if cur:
                    args.append(cur)
                cur = []
            else:
                cur.append(t)
        params = []
        for a in args:
            pname = None
            if len(a) >= 2 and a[0].kind == "var" and a[1].text == "=":
                pname = a[0].text[1:].lower()
                a = a[2:]
            output = bool(a) and a[-1].up in ("OUTPUT", "OUT")
            if output:
                a = a[:-1]
            if len(a) == 1 and a[0].kind in ("str", "nstr"):
                v = unquote(a[0])
            elif len(a) == 1 and a[0].kind == "var":
                v = variables.get(a[0].text[1:].lower())
            elif len(a) == 1 and a[0].up == "NULL":
                v = None
            elif len(a) == 1 and a[0].kind == "word":
                v = a[0].text
            else:
                v = self.scalar(a, variables)
            params.append((pname, v))
        status = self.call(name_parts[-1], params, resp, True)
        if ret_var:
            variables[ret_var] = status

    # user procedures: kept as text in the database, run with their parameters bound
    def procedures_table(self):
        self.run_sqlite("CREATE TABLE IF NOT EXISTS main.vx_procedures (name TEXT PRIMARY KEY COLLATE NOCASE, "
                        "params TEXT, body TEXT)")

    def create_procedure(self, tokens, s, alter):
        k = 2
        name = unquote(s[k])
        while k + 2 < len(s) and s[k + 1].text == ".":
            k += 2
            name = unquote(s[k])
        body_at = next((n for n in range(k + 1, len(s)) if s[n].up == "AS"), None)
        if body_at is None:
            raise SqlError(102, "Incorrect syntax near '%s'." % name)
        params = [t.text[1:].lower() for t in s[k + 1:body_at] if t.kind == "var"]
        start = tokens.index(s[body_at]) + 1
        body = tsql.text([t for t in tokens[start:] if t.kind != "comment"])
        self.procedures_table()
        _, rows, _ = self.run_sqlite("SELECT 1 FROM main.vx_procedures WHERE name = @n", {"n": name})
        if rows and not alter:
            raise SqlError(2714, "There is already an object named '%s' in the database." % name)
        if not rows and alter:
            raise SqlError(208, "Invalid object name '%s'." % name)
        self.run_sqlite("INSERT OR REPLACE INTO main.vx_procedures VALUES (@n, @p, @b)",
                        {"n": name, "p": ",".join(params), "b": body})

    def drop_procedure(self, s):
        name = unquote(s[-1])
        if_exists = len(s) > 4 and s[2].up == "IF" and s[3].up == "EXISTS"
        self.procedures_table()
        _, rows, _ = self.run_sqlite("SELECT 1 FROM main.vx_procedures WHERE name = @n", {"n": name})
        if not rows and if_exists:
            return
        if not rows:
            raise SqlError(3701, "Cannot drop the procedure '%s', because it does not exist or you do not have permission." % name)
        self.run_sqlite("DELETE FROM main.vx_procedures WHERE name = @n", {"n": name})

    def user_procedure(self, name):
        if not self.db or not self.db.run("SELECT 1 FROM main.sqlite_master WHERE name = 'vx_procedures'")[1]:
            return None
        _, rows, _ = self.db.run("SELECT params, body FROM main.vx_procedures WHERE name = @n", {"n": name})
        return rows[0] if rows else None

    def call(self, name, params, resp, from_batch):
        """A stored procedure; answers its return status. Its results go into resp."""
        proc = name.lower()
        fn = PROCS.get(proc)
        user = None if fn else self.user_procedure(name)
        if user is not None:
            names = [n for n in (user[0] or "").split(",") if n]
            values = {}
            for n, (pname, v) in enumerate(params):
                key = pname.lstrip("@").lower() if pname else (names[n] if n < len(names) else "p%d" % (n + 1))
                values[key] = v
            for n in names:
                values.setdefault(n, None)
            ok = self.run_batch(user[1], values, resp, in_proc=True)
            if from_batch:
                resp.add(w.returnstatus(0 if ok else 1))
                resp.done(w.DONEPROC, self.txstatus(), 0xE0)
            return 0 if ok else 1
        if fn is None:
            raise SqlError(2812, "Could not find stored procedure '%s'." % name)
        try:
            fn(self, params, resp)
            st = 0
        except SqlError as e:
            resp.error(e, name)
            resp.done(w.DONEINPROC, w.DONE_ERROR | self.txstatus(), 0)
            st = 1
        if from_batch:
            resp.add(w.returnstatus(st))
            resp.done(w.DONEPROC, self.txstatus(), 0xE0)
        return st

    def results(self, resp, cols, rows):
        resp.add(w.colmetadata(cols))
        for r in rows:
            resp.add(w.row(cols, r))
        resp.done(w.DONEINPROC, w.DONE_COUNT | self.txstatus(), 0xC1, len(rows))

    # administration
    def check_name(self, name):
        if not name or len(name) > 128:
            raise SqlError(102, "Incorrect syntax near '%s'." % (name or ""))

    def others_gone(self, name):
        # A client that has just closed its connection may not have been seen to go yet.
        deadline = time.monotonic() + 1.0
        while self.server.users_of(name):
            if self in self.server.users_of(name) or time.monotonic() > deadline:
                return False
            time.sleep(0.02)
        return True

    def in_use(self, name, number, text):
        if not self.others_gone(name):
            raise SqlError(number, text)

    def create_database(self, s, variables, resp):
        name = self.name_value(s[2], variables)
        self.check_name(name)
        cat = self.server.catalog
        groups = {"data": [], "log": []}
        section = "data"
        i = 3
        attach = False
        while i < len(s):
            t = s[i]
            if t.up == "LOG" and i + 1 < len(s) and s[i + 1].up == "ON":
                section = "log"
                i += 2
                continue
            if t.up == "FOR" and i + 1 < len(s) and s[i + 1].up.startswith("ATTACH"):
                attach = True
            if t.text == "(":
                args, i = tsql._args(s, i)
                file_clause = {}
                for a in args:
                    a = sig(a)
                    if len(a) >= 3 and a[1].text == "=":
                        file_clause[a[0].up] = self.name_value(a[2], variables) if a[2].kind != "num" else a[2].text
                groups[section].append(file_clause)
                continue
            i += 1
        with cat.lock:
            if cat.get(name):
                raise SqlError(1801, "Database '%s' already exists. Choose a different database name." % name)
            files = []
            data = groups["data"] or [{"NAME": name, "FILENAME": DATA_ROOT + "\\DATA\\" + name + ".mdf"}]
            logs = groups["log"] or ([] if attach and groups["data"] else
                                     [{"NAME": name + "_log", "FILENAME": DATA_ROOT + "\\DATA\\" + name + "_log.ldf"}])
            for kind, specs in ((0, data), (1, logs)):
                for sp in specs:
                    if "FILENAME" not in sp:
                        raise SqlError(102, "Incorrect syntax near 'FILENAME'.")
                    files.append({"name": sp.get("NAME") or name, "physical": sp["FILENAME"], "type": kind})
            for f in files:
                host = cat.host(f["physical"])
                if host is None or not os.path.isdir(os.path.dirname(host)):
                    if attach:
                        raise SqlError(5120, 'Unable to open the physical file "%s". Operating system error 3: '
                                             '"3(The system cannot find the path specified.)".' % f["physical"])
                    raise SqlError(5123, "CREATE FILE encountered operating system error 3(The system cannot find the path "
                                         "specified.) while attempting to open or create the physical file '%s'." % f["physical"])
                used = [d["name"] for d in cat.dbs.values() for g in d["files"] if cat.host(g["physical"]) == host]
                if used:
                    raise SqlError(5170, "Cannot create file '%s' because it already exists. Change the file path or the "
                                         "file name, and retry the operation." % f["physical"])
                if attach:
                    if not os.path.isfile(host):
                        raise SqlError(5120, 'Unable to open the physical file "%s". Operating system error 2: '
                                             '"2(The system cannot find the file specified.)".' % f["physical"])
                    if f["type"] == 0:
                        with open(host, "rb") as fh:
                            head = fh.read(16)
                        if head and head != b"SQLite format 3\x00":
                            raise SqlError(5172, "The header for file '%s' is not a valid database file header. "
                                                 "The FILE SIZE property is incorrect." % f["physical"])
                elif os.path.exists(host):
                    raise SqlError(5170, "Cannot create file '%s' because it already exists. Change the file path or the "
                                         "file name, and retry the operation." % f["physical"])
            if attach and not any(f["type"] == 1 for f in files):
                files.append({"name": name + "_log", "physical": DATA_ROOT + "\\DATA\\" + name + "_log.ldf", "type": 1})
                host = cat.host(files[-1]["physical"])
                if not os.path.exists(host):
                    with open(host, "wb") as out:
                        out.write(b"VXTDS log file\n")
            if not attach:
                make_files(cat, files)
            cat.dbs[name.lower()] = {"name": name, "id": cat.next_id, "files": files, "created": now_text()}
            cat.next_id += 1
            cat.save()

    def drop_database(self, s, variables, resp):
        cat = self.server.catalog
        names = [self.name_value(t, variables) for t in s[2:] if t.text != ","]
        for name in names:
            with cat.lock:
                d = cat.get(name)
                if d is None:
                    raise SqlError(3701, "Cannot drop the database '%s', because it does not exist or you do not have "
                                         "permission." % name)
                if d["id"] <= 4:
                    raise SqlError(3708, "Cannot drop the database '%s' because it is a system database." % d["name"])
                self.in_use(name, 3702, "Cannot drop database \"%s\" because it is currently in use." % d["name"])
                for f in d["files"]:
                    host = cat.host(f["physical"])
                    remove_files(host, ("", "-wal", "-shm"))
                del cat.dbs[name.lower()]
                cat.save()

    def name_value(self, t, variables):
        if t.kind == "var":
            return str(variables.get(t.text[1:].lower()) or "")
        return unquote(t)

    def media(self, s, i, variables):
        """TO/FROM DISK = x | device: (physical path, device name or None, index after)."""
        if i < len(s) and s[i].up in ("DISK", "TAPE", "URL") and i + 2 < len(s) and s[i + 1].text == "=":
            return self.name_value(s[i + 2], variables), None, i + 3
        if i < len(s):
            dev = self.name_value(s[i], variables)
            d = self.server.catalog.devices.get(dev.lower())
            if d is None:
                raise SqlError(3206, "No entry in sysdevices for backup device '%s'. Update sysdevices and rerun statement." % dev)
            return d["physical"], dev, i + 1
        raise SqlError(102, "Incorrect syntax near 'TO'.")

    def options(self, s, i, variables):
        opts = {}
        if i < len(s) and s[i].up == "WITH":
            i += 1
            while i < len(s):
                key = s[i].up
                if i + 2 < len(s) and s[i + 1].text == "=":
                    opts[key] = self.name_value(s[i + 2], variables) if s[i + 2].kind != "num" else s[i + 2].text
                    i += 3
                else:
                    opts[key] = True
                    i += 1
                if i < len(s) and s[i].text == ",":
                    i += 1
        return opts

    def progress(self, resp, stats):
        if stats:
            step = max(1, min(100, int(stats)))
            for p in range(step, 101, step):
                resp.info(3211, "%d percent processed." % p)

    def backup(self, s, variables, resp):
        cat = self.server.catalog
        if len(s) < 4 or s[1].up != "DATABASE":
            raise SqlError(102, "Incorrect syntax near 'BACKUP'.")
        name = self.name_value(s[2], variables)
        i = 3
        if s[i].up != "TO":
            raise SqlError(102, "Incorrect syntax near '%s'." % s[i].text)
        physical, dev, i = self.media(s, i + 1, variables)
        opts = self.options(s, i, variables)
        d = cat.get(name)
        if d is None:
            raise SqlError(911, "Database '%s' does not exist. Make sure that the name is entered correctly." % name)
        host = cat.host(physical)
        label = dev or physical
        if host is None or not os.path.isdir(os.path.dirname(host)) or os.path.isdir(host):
            resp.error(SqlError(3201, "Cannot open backup device '%s'. Operating system error 3(The system cannot find the "
                                      "path specified.)." % label))
            raise SqlError(3013, "BACKUP DATABASE is terminating abnormally.")
        snap = host + ".vxsnap"
        if os.path.exists(snap):
            os.remove(snap)
        src = lite.Db(cat.data_file(d["name"]))
        try:
            src.run("VACUUM INTO @p", {"p": snap})
        finally:
            src.close()
        with open(snap, "rb") as f:
            data = f.read()
        os.remove(snap)
        header = json.dumps({"database": d["name"], "date": now_text(), "files": d["files"],
                             "name": opts.get("NAME", "")}).encode()
        blob = BACKUP_MAGIC + struct.pack("<I", len(header)) + header + struct.pack("<Q", len(data)) + data
        overwrite = opts.get("INIT") or opts.get("FORMAT") or not os.path.exists(host)
        if not overwrite:
            with open(host, "rb") as f:
                if f.read(8) != BACKUP_MAGIC:
                    resp.error(SqlError(3241, "The media family on device '%s' is incorrectly formed. SQL Server cannot "
                                              "process this media family." % label))
                    raise SqlError(3013, "BACKUP DATABASE is terminating abnormally.")
        tmp = host + ".vxtmp"
        with open(tmp, "wb") as f:
            if not overwrite:
                with open(host, "rb") as old:
                    f.write(old.read())
            f.write(blob)
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, host)
        pages = max(1, len(data) // 8192)
        self.progress(resp, opts.get("STATS"))
        resp.info(4035, "Processed %d pages for database '%s', file '%s' on file 1." % (pages, d["name"], d["files"][0]["name"]))
        resp.info(3014, "BACKUP DATABASE successfully processed %d pages in 0.010 seconds (%.3f MB/sec)." %
                  (pages, pages * 8192 / 1048576 / 0.01))

    def restore(self, s, variables, resp):
        cat = self.server.catalog
        if len(s) < 4 or s[1].up != "DATABASE":
            raise SqlError(102, "Incorrect syntax near 'RESTORE'.")
        name = self.name_value(s[2], variables)
        self.check_name(name)
        if s[3].up != "FROM":
            raise SqlError(102, "Incorrect syntax near '%s'." % s[3].text)
        physical, dev, i = self.media(s, 4, variables)
        opts = self.options(s, i, variables)
        label = dev or physical
        host = cat.host(physical)
        if host is None or not os.path.isfile(host):
            resp.error(SqlError(3201, "Cannot open backup device '%s'. Operating system error 2(The system cannot find the "
                                      "file specified.)." % label))
            raise SqlError(3013, "RESTORE DATABASE is terminating abnormally.")
        sets = read_backup_sets(host)
        if sets is None:
            resp.error(SqlError(3241, "The media family on device '%s' is incorrectly formed. SQL Server cannot process "
                                      "this media family." % label))
            raise SqlError(3013, "RESTORE DATABASE is terminating abnormally.")
        n = int(opts.get("FILE", 1))
        if n < 1 or n > len(sets):
            resp.error(SqlError(3135, "The backup set in file '%s' was created by BACKUP DATABASE and "
                                                         "cannot be used for this restore operation." % label))
            raise SqlError(3013, "RESTORE DATABASE is terminating abnormally.")
        header, data = sets[n - 1]
        self.others_gone(name)
        with cat.lock:
            d = cat.get(name)
            if d is not None:
                if d["id"] <= 4:
                    raise SqlError(3108, "To restore the master database, the server must be running in single-user mode.")
                if self.server.users_of(name):
                    resp.error(SqlError(3101, "Exclusive access could not be obtained because the database is in use."))
                    raise SqlError(3013, "RESTORE DATABASE is terminating abnormally.")
                if header["database"].lower() != name.lower() and not opts.get("REPLACE"):
                    resp.error(SqlError(3154, "The backup set holds a backup of a database other than the existing '%s' "
                                              "database." % d["name"]))
                    raise SqlError(3013, "RESTORE DATABASE is terminating abnormally.")
                files = d["files"]
            else:
                files = [{"name": f["name"], "physical": f["physical"], "type": f["type"]} for f in header["files"]]
                if header["database"].lower() != name.lower() or any(
                        cat.host(g["physical"]) == cat.host(f["physical"]) for x in cat.dbs.values() for g in x["files"] for f in files):
                    files = [{"name": name, "physical": DATA_ROOT + "\\DATA\\" + name + ".mdf", "type": 0},
                             {"name": name + "_log", "physical": DATA_ROOT + "\\DATA\\" + name + "_log.ldf", "type": 1}]
            for f in files:
                h = cat.host(f["physical"])
                if h is None or not os.path.isdir(os.path.dirname(h)):
                    resp.error(SqlError(5133, "Directory lookup for the file \"%s\" failed with the operating system error "
                                              "3(The system cannot find the path specified.)." % f["physical"]))
                    raise SqlError(3013, "RESTORE DATABASE is terminating abnormally.")
            for f in files:
                h = cat.host(f["physical"])
                if f["type"] == 0:
                    remove_files(h, ("-wal", "-shm"))
                    tmp = h + ".vxtmp"
                    with open(tmp, "wb") as out:
                        out.write(data)
                        out.flush()
                        os.fsync(out.fileno())
                    os.replace(tmp, h)
                elif not os.path.exists(h):
                    with open(h, "wb") as out:
                        out.write(b"VXTDS log file\n")
            if d is None:
                cat.dbs[name.lower()] = {"name": name, "id": cat.next_id, "files": files, "created": now_text()}
                cat.next_id += 1
                cat.save()
        pages = max(1, len(data) // 8192)
        self.progress(resp, opts.get("STATS"))
        resp.info(4035, "Processed %d pages for database '%s', file '%s' on file %d." % (pages, name, files[0]["name"], n))
        resp.info(3014, "RESTORE DATABASE successfully processed %d pages in 0.010 seconds (%.3f MB/sec)." %
                  (pages, pages * 8192 / 1048576 / 0.01))


def read_backup_sets(path):
    with open(path, "rb") as f:
        data = f.read()
    sets, p = [], 0
    try:
        while p < len(data):
            if data[p:p + 8] != BACKUP_MAGIC:
                return None
            hl = struct.unpack_from("<I", data, p + 8)[0]
            header = json.loads(data[p + 12:p + 12 + hl])
            p += 12 + hl
            dl = struct.unpack_from("<Q", data, p)[0]
            p += 8
            if p + dl > len(data):
                return None
            sets.append((header, data[p:p + dl]))
            p += dl
    except (ValueError, struct.error):
        return None
    return sets or None


def column_kind(decl, values):
    d = (decl or "").upper().strip()
    m = re.match(r"^([A-Z_ ]+?)\s*(?:\(\s*(\d+)\s*(?:,\s*(\d+))?\s*\))?$", d)
    base = m.group(1).strip() if m else d
    a1 = int(m.group(2)) if m and m.group(2) else None
    a2 = int(m.group(3)) if m and m.group(3) else 0
    if base in ("INT", "INTEGER"):
        if any(isinstance(v, int) and not -2**31 <= v < 2**31 for v in values):
            return "int8", 0, 0, 0
        return "int4", 0, 0, 0
    simple = {"BIGINT": "int8", "SMALLINT": "int2", "TINYINT": "int1", "BIT": "bit", "REAL": "flt4", "FLOAT": "flt8",
              "DOUBLE": "flt8", "MONEY": "money", "SMALLMONEY": "money", "DATETIME": "datetime", "SMALLDATETIME": "datetime",
              "DATETIME2": "datetime", "DATE": "datetime", "NTEXT": "ntext", "NVARCHAR_MAX": "ntext", "TEXT": "text",
              "VARCHAR_MAX": "text", "IMAGE": "image", "VARBINARY_MAX": "image", "TIMESTAMP": "binary"}
    if base in simple:
        k = simple[base]
        return k, 8 if k == "binary" else 0, 0, 0
    if base in ("DECIMAL", "NUMERIC"):
        return "decimal", 0, a1 or 18, a2
    if base in ("NVARCHAR", "NCHAR", "SYSNAME", "UNIQUEIDENTIFIER"):
        n = a1 or (128 if base == "SYSNAME" else 36 if base == "UNIQUEIDENTIFIER" else 1)
        return ("nchar" if base == "NCHAR" else "nvarchar"), min(n, 4000) * 2, 0, 0
    if base in ("VARCHAR", "CHAR"):
        return base.lower(), min(a1 or 1, 8000), 0, 0
    if base in ("VARBINARY", "BINARY"):
        return base.lower(), min(a1 or 1, 8000), 0, 0
    # an expression: from its values
    seen = [v for v in values if v is not None]
    if not seen or all(isinstance(v, int) for v in seen):
        return ("int8" if any(not -2**31 <= v < 2**31 for v in seen) else "int4"), 0, 0, 0
    if all(isinstance(v, (int, float)) for v in seen):
        return "flt8", 0, 0, 0
    if all(isinstance(v, bytes) for v in seen):
        n = max(len(v) for v in seen)
        return ("varbinary", 8000, 0, 0) if n <= 8000 else ("image", 0, 0, 0)
    n = max(len(str(v)) for v in seen)
    return ("nvarchar", 8000, 0, 0) if n <= 4000 else ("ntext", 0, 0, 0)


def split_definitions(inner):
    """A table's definitions (the text inside its parentheses) split at the commas outside parentheses."""
    parts, depth, cur, quote = [], 0, "", None
    for ch in inner:
        if quote:
            quote = None if ch == quote else quote
        elif ch in "'\"":
            quote = ch
        elif ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
        elif ch == "," and depth == 0:
            parts.append(cur)
            cur = ""
            continue
        cur += ch
    parts.append(cur)
    return parts


def map_sqlite_error(msg):
    m = re.match(r"no such table: (?:\w+\.)?(.+)", msg)
    if m:
        return SqlError(208, "Invalid object name '%s'." % m.group(1))
    m = re.match(r"no such column: (.+)", msg)
    if m:
        return SqlError(207, "Invalid column name '%s'." % m.group(1).split(".")[-1])
    m = re.match(r'near "(.*)": syntax error', msg, re.S)
    if m:
        return SqlError(102, "Incorrect syntax near '%s'." % m.group(1))
    if "syntax error" in msg or "incomplete input" in msg:
        return SqlError(102, "Incorrect syntax near the end of the statement.")
    m = re.match(r"UNIQUE constraint failed: (\w+)\.", msg)
    if m:
        return SqlError(2627, "Violation of UNIQUE KEY constraint. Cannot insert duplicate key in object 'dbo.%s'." % m.group(1),
                        14)
    m = re.match(r"NOT NULL constraint failed: (\w+)\.(\w+)", msg)
    if m:
        return SqlError(515, "Cannot insert the value NULL into column '%s', table 'dbo.%s'; column does not allow nulls. "
                             "INSERT fails." % (m.group(2), m.group(1)))
    if "CHECK constraint failed: vxlen_" in msg:
        return SqlError(8152, "String or binary data would be truncated.")
    if "CHECK constraint failed: vxprec_" in msg:
        return SqlError(8115, "Arithmetic overflow error converting numeric to data type numeric.")
    if "constraint failed" in msg:
        return SqlError(547, "The statement conflicted with a constraint (%s)." % msg)
    m = re.match(r"table (\S+) already exists", msg)
    if m:
        return SqlError(2714, "There is already an object named '%s' in the database." % m.group(1).strip('"'))
    m = re.match(r"index (\S+) already exists", msg)
    if m:
        return SqlError(1913, "The operation failed because an index or statistics with name '%s' already exists." % m.group(1).strip('"'))
    m = re.match(r"no such function: (\w+)", msg)
    if m:
        return SqlError(195, "'%s' is not a recognized built-in function name." % m.group(1))
    return SqlError(50000, msg)


# --- procedures

def _arg(params, n, name, default=None):
    for pn, v in params:
        if pn and pn.lstrip("@").lower() == name:
            return v
    positional = [v for pn, v in params if not pn]
    return positional[n] if n < len(positional) else default


def _sysname(n):
    return w.OutCol(n, "nvarchar", 256)


def p_pkeys(sess, params, resp):
    table = _arg(params, 0, "table_name")
    _, rows, _ = sess.db.run("SELECT name, pk FROM pragma_table_info(@t) WHERE pk > 0 ORDER BY pk", {"t": table})
    cols = [_sysname("TABLE_QUALIFIER"), _sysname("TABLE_OWNER"), _sysname("TABLE_NAME"), _sysname("COLUMN_NAME"),
            w.OutCol("KEY_SEQ", "int2"), _sysname("PK_NAME")]
    sess.results(resp, cols, [(sess.database, "dbo", table, n, k, "PK_" + str(table)) for n, k in rows])


def p_columns(sess, params, resp):
    table = _arg(params, 0, "table_name")
    _, rows, _ = sess.db.run("SELECT cid, name, type, \"notnull\" FROM pragma_table_info(@t)", {"t": table})
    cols = [_sysname("TABLE_QUALIFIER"), _sysname("TABLE_OWNER"), _sysname("TABLE_NAME"), _sysname("COLUMN_NAME"),
            w.OutCol("DATA_TYPE", "int2"), _sysname("TYPE_NAME"), w.OutCol("PRECISION", "int4"), w.OutCol("LENGTH", "int4"),
            w.OutCol("SCALE", "int2"), w.OutCol("RADIX", "int2"), w.OutCol("NULLABLE", "int2"),
            w.OutCol("REMARKS", "varchar", 254), w.OutCol("COLUMN_DEF", "nvarchar", 8000), w.OutCol("SQL_DATA_TYPE", "int2"),
            w.OutCol("SQL_DATETIME_SUB", "int2"), w.OutCol("CHAR_OCTET_LENGTH", "int4"), w.OutCol("ORDINAL_POSITION", "int4"),
            w.OutCol("IS_NULLABLE", "varchar", 254), w.OutCol("SS_DATA_TYPE", "int1")]
    out = []
    for cid, name, typ, nn in rows:
        tname = (typ or "").split("(")[0].lower()
        out.append((sess.database, "dbo", table, name, 12, tname, 0, 0, None, None, 0 if nn else 1, None, None, 12, None,
                    None, cid + 1, "NO" if nn else "YES", 39))
    sess.results(resp, cols, out)


def p_executesql(sess, params, resp):
    stmt = _arg(params, 0, "stmt")
    values = {pn.lstrip("@").lower(): v for pn, v in params[2:] if pn}
    defs = _arg(params, 1, "params") or ""
    names = [x.lower() for x in re.findall(r"@(\w+)", defs)]
    positional = [v for pn, v in params[2:] if not pn]
    for n, v in zip(names, positional):
        values.setdefault(n, v)
    sess.run_batch(stmt or "", values, resp, in_proc=True)


def p_attach_db(sess, params, resp):
    name = _arg(params, 0, "dbname")
    files = [v for pn, v in params[1:] if v]
    if not name or not files:
        raise SqlError(201, "Procedure or function 'sp_attach_db' expects parameter '@filename1', which was not supplied.")
    # The data files first, then the logs (.ldf), as CREATE DATABASE ... FOR ATTACH takes them.
    data = [f for f in files if not f.lower().endswith(".ldf")] or files[:1]
    logs = [f for f in files if f not in data]

    def file_clause(n, f):
        return "(NAME = N'%s', FILENAME = N'%s')" % (n.replace("'", "''"), f.replace("'", "''"))
    sql = "CREATE DATABASE [%s] ON %s" % (name.replace("]", "]]"),
                                          ", ".join(file_clause(name if n == 0 else "%s_%d" % (name, n), f) for n, f in enumerate(data)))
    if logs:
        sql += " LOG ON " + ", ".join(file_clause("%s_log%s" % (name, "" if n == 0 else "_%d" % n), f) for n, f in enumerate(logs))
    sess.create_database(sig(tsql.split_batch(sql + " FOR ATTACH")[0]), {}, resp)


def p_detach_db(sess, params, resp):
    cat = sess.server.catalog
    name = _arg(params, 0, "dbname")
    with cat.lock:
        d = cat.get(name)
        if d is None:
            raise SqlError(15010, "The database '%s' does not exist. Supply a valid database name. To see available "
                                  "databases, use sys.databases." % name)
        if d["id"] <= 4:
            raise SqlError(7940, "System databases master, model, msdb, and tempdb cannot be detached.")
        sess.in_use(name, 3703, "Cannot detach the database '%s' because it is currently in use." % d["name"])
        db = lite.Db(cat.data_file(name))
        db.run("PRAGMA wal_checkpoint(TRUNCATE)")
        db.run("PRAGMA journal_mode=DELETE")
        db.close()
        del cat.dbs[name.lower()]
        cat.save()


def p_addumpdevice(sess, params, resp):
    cat = sess.server.catalog
    kind = (_arg(params, 0, "devtype") or "").lower()
    name = _arg(params, 1, "logicalname")
    phys = _arg(params, 2, "physicalname")
    if kind not in ("disk", "tape"):
        raise SqlError(15044, "'%s' is an unknown device type. Use 'disk', 'tape', or 'pipe'." % kind)
    if not name or not phys:
        raise SqlError(201, "Procedure or function 'sp_addumpdevice' expects parameter '@physicalname', which was not supplied.")
    with cat.lock:
        if name.lower() in cat.devices:
            raise SqlError(15026, "Logical device '%s' already exists." % name)
        cat.devices[name.lower()] = {"name": name, "physical": phys}
        cat.save()
    resp.info(0, "'Disk' device added.")


def p_dropdevice(sess, params, resp):
    """sp_dropdevice name [, 'delfile']: with delfile the device's file goes too."""
    cat = sess.server.catalog
    name = _arg(params, 0, "logicalname")
    delfile = (_arg(params, 1, "delfile") or "").strip().lower()
    if delfile not in ("", "delfile"):
        raise SqlError(15069, "Invalid value '%s' for @delfile. Valid value is 'DELFILE'." % delfile)
    with cat.lock:
        if (name or "").lower() not in cat.devices:
            raise SqlError(15012, "The device '%s' does not exist. Use sys.backup_devices to show available devices." % name)
        dev = cat.devices.pop(name.lower())
        cat.save()
    if delfile:
        path = cat.host(dev["physical"])
        if path and os.path.isfile(path):
            os.remove(path)
            resp.info(0, "Physical device deleted.")
    resp.info(0, "Device dropped.")


def p_regread(sess, params, resp):
    key = (_arg(params, 1, "key") or "").lower()
    value_name = _arg(params, 2, "value_name") or ""
    data = None
    if value_name.lower() == "sqldataroot" and key.endswith("setup"):
        data = DATA_ROOT
    elif value_name.lower() == "defaultdata":
        data = DATA_ROOT + "\\DATA"
    elif value_name.lower() == "backupdirectory":
        data = DATA_ROOT + "\\Backup"
    cols = [w.OutCol("Value", "nvarchar", 256), w.OutCol("Data", "nvarchar", 8000)]
    sess.results(resp, cols, [(value_name, data)] if data is not None else [])


def p_databases(sess, params, resp):
    cols = [_sysname("DATABASE_NAME"), w.OutCol("DATABASE_SIZE", "int4"), w.OutCol("REMARKS", "varchar", 254)]
    rows = [(d["name"], 1024, None) for d in sorted(sess.server.catalog.dbs.values(), key=lambda d: d["name"].lower())]
    sess.results(resp, cols, rows)


def _property(params):
    """The property's name and the object it describes, as a key and as SQL Server names it."""
    levels = [_arg(params, n, k) for n, k in enumerate(("name", "value", "level0type", "level0name", "level1type",
                                                        "level1name", "level2type", "level2name"))]
    name = levels[0]
    if not name:
        raise SqlError(201, "Procedure or function expects parameter '@name', which was not supplied.")
    obj = ".".join(str(v) for v in levels[3::2] if v)
    key = "|".join(str(v or "").lower() for v in [levels[0]] + levels[2:])
    return key, name, obj or "object", levels[1]


def _properties(sess):
    sess.run_sqlite("CREATE TABLE IF NOT EXISTS main.vx_extprops (key TEXT PRIMARY KEY, value TEXT)")


def p_addextendedproperty(sess, params, resp):
    key, name, obj, value = _property(params)
    _properties(sess)
    if sess.run_sqlite("SELECT 1 FROM main.vx_extprops WHERE key = @k", {"k": key})[1]:
        raise SqlError(15233, "Property cannot be added. Property '%s' already exists for '%s'." % (name, obj))
    sess.run_sqlite("INSERT INTO main.vx_extprops VALUES (@k, @v)", {"k": key, "v": None if value is None else str(value)})


def p_updateextendedproperty(sess, params, resp):
    key, name, obj, value = _property(params)
    _properties(sess)
    if not sess.run_sqlite("SELECT 1 FROM main.vx_extprops WHERE key = @k", {"k": key})[1]:
        raise SqlError(15217, "Property cannot be updated or deleted. Property '%s' does not exist for '%s'." % (name, obj))
    sess.run_sqlite("UPDATE main.vx_extprops SET value = @v WHERE key = @k", {"k": key, "v": None if value is None else str(value)})


PROCS = {"sp_addextendedproperty": p_addextendedproperty, "sp_updateextendedproperty": p_updateextendedproperty, "sp_pkeys": p_pkeys, "sp_columns": p_columns, "sp_executesql": p_executesql, "sp_attach_db": p_attach_db,
         "sp_detach_db": p_detach_db, "sp_addumpdevice": p_addumpdevice, "sp_dropdevice": p_dropdevice,
         "xp_instance_regread": p_regread, "xp_regread": p_regread, "sp_databases": p_databases}


# --- connection

class Conn:
    def __init__(self, server, sock):
        self.server, self.sock = server, sock
        self.packet_size = 4096
        self.inbox = queue.Queue()
        self.attn_lock = threading.Lock()
        self.attention = threading.Event()
        self.session = None

    def cancelled(self):
        return self.attention.is_set()

    def sleep(self, seconds):
        if self.attention.wait(max(0.0, min(seconds, 3600.0))):
            raise Cancelled()

    def read_exact(self, n):
        buf = b""
        while len(buf) < n:
            chunk = self.sock.recv(n - len(buf))
            if not chunk:
                raise EOFError()
            buf += chunk
        return buf

    def read_message(self):
        kind, parts, total = None, [], 0
        while True:
            head = self.read_exact(8)
            t, status, length = head[0], head[1], struct.unpack(">H", head[2:4])[0]
            if length < 8 or length > 32768:
                raise w.ProtocolError("packet length %d" % length)
            if t not in (1, 3, 6, 7, 14, 16, 17, 18):
                raise w.ProtocolError("packet type %d" % t)
            if kind is not None and t != kind and t != 6:
                raise w.ProtocolError("packet type changed inside a message")
            body = self.read_exact(length - 8)
            if t == 6:
                return 6, b""
            kind = t
            total += len(body)
            if total > 256 * 1024 * 1024:
                raise w.ProtocolError("message too large")
            parts.append(body)
            if status & 0x01:
                return kind, b"".join(parts)

    def send(self, kind, payload):
        size = self.packet_size - 8
        n = 0
        pid = 1
        while True:
            chunk = payload[n:n + size]
            n += size
            last = n >= len(payload)
            self.sock.sendall(struct.pack(">BBHHBB", kind, 1 if last else 0, len(chunk) + 8, 0, pid & 0xFF, 0) + chunk)
            pid += 1
            if last:
                return

    def reader(self):
        try:
            while True:
                kind, data = self.read_message()
                if kind == 6:
                    with self.attn_lock:
                        self.attention.set()
                        if self.session and self.session.db:
                            self.session.db.interrupt()
                    self.inbox.put(("attn", None))
                else:
                    self.inbox.put((kind, data))
        except (EOFError, OSError, w.ProtocolError) as e:
            self.inbox.put(("close", e))

    def run(self):
        try:
            self.sock.settimeout(30)
            kind, data = self.read_message()
            if kind == 18:
                self.send(4, prelogin_reply())
                kind, data = self.read_message()
            if kind != 16:
                raise w.ProtocolError("expected a login")
            if not self.login(data):
                return
            self.sock.settimeout(None)
            threading.Thread(target=self.reader, daemon=True).start()
            while True:
                kind, data = self.inbox.get()
                if kind == "close":
                    return
                if kind == "attn":
                    with self.attn_lock:
                        if self.attention.is_set():
                            self.attention.clear()
                            self.send(4, w.done(w.DONE, w.DONE_ATTN, 0, 0))
                    continue
                self.request(kind, data)
        except Dropped:
            return
        except (EOFError, OSError, w.ProtocolError, socket.timeout) as e:
            log("tds: connection ended:", repr(e))
        finally:
            # the database handle closes before the session stops counting as a user, so a DROP or
            # RESTORE that waits for the users to go never meets a handle still closing
            if self.session:
                try:
                    if self.session.db and self.session.db.in_transaction():
                        self.session.db.run("ROLLBACK")
                except lite.Error:
                    pass
                self.session.close_db()
            with self.server.lock:
                self.server.sessions.discard(self.session)
            try:
                self.sock.shutdown(socket.SHUT_RDWR)   # wakes the reader thread and ends the connection now
            except OSError:
                pass
            try:
                self.sock.close()
            except OSError:
                pass

    def login(self, data):
        r = w.Reader(data)
        r.take(4)
        r.take(4)
        packet = struct.unpack("<I", r.take(4))[0]
        r.take(36 - 12)

        def field():
            off, n = r.u16(), r.u16()
            return off, n

        fields = [field() for _ in range(9)]

        def text(i, pw=False):
            off, n = fields[i]
            raw = w.Reader(data, off).take(n * 2)
            if pw:
                raw = bytes((((b ^ 0xA5) << 4) & 0xF0) | (((b ^ 0xA5) >> 4) & 0x0F) for b in raw)
            return raw.decode("utf-16-le", errors="replace")

        user, password, database = text(1), text(2, True), text(8)
        self.packet_size = max(512, min(packet or 4096, 32767))
        known = self.server.users.get(user.lower())
        resp = Response()
        if known is None or known[1] != password:
            resp.error(SqlError(18456, "Login failed for user '%s'." % user, 14, 1))
            resp.done(w.DONE, w.DONE_ERROR, 0)
            self.send(4, resp.bytes())
            return False
        if database and self.server.catalog.get(database) is None:
            resp.error(SqlError(4060, "Cannot open database \"%s\" requested by the login. The login failed." % database, 11, 1))
            resp.error(SqlError(18456, "Login failed for user '%s'." % user, 14, 1))
            resp.done(w.DONE, w.DONE_ERROR, 0)
            self.send(4, resp.bytes())
            return False
        sess = Session(self.server, self, known[0], self.server.spid())
        self.session = sess
        with self.server.lock:
            self.server.sessions.add(sess)
        if database:
            sess.database = self.server.catalog.get(database)["name"]
        sess.open_db()
        resp.add(w.envchange(1, sess.database, "master"))
        resp.info(5701, "Changed database context to '%s'." % sess.database)
        resp.add(w.envchange(7, w.COLLATION, b""))
        resp.add(w.envchange(2, "us_english", ""))
        resp.info(5703, "Changed language setting to us_english.")
        resp.add(w.loginack())
        resp.add(w.envchange(4, str(self.packet_size), "4096"))
        resp.done(w.DONE, 0, 0)
        self.send(4, resp.bytes())
        return True

    def request(self, kind, data):
        resp = Response()
        try:
            if kind == 1:
                r = w.Reader(data)
                skip_headers(r)
                sql = r.take(r.left()).decode("utf-16-le", errors="replace")
                self.session.run_batch(sql, {}, resp)
            elif kind == 3:
                rpc(self.session, data, resp)
            elif kind == 14:
                tm_request(self.session, data, resp)
            else:
                raise w.ProtocolError("request type %d" % kind)
            attn = self.take_attention()
            self.send(4, resp.bytes(attn))
        except Cancelled:
            self.take_attention()
            if self.session.db and self.session.db.in_transaction() and self.session.trancount == 0:
                self.session.db.run("ROLLBACK")
            self.send(4, resp.bytes(True))
        except w.ProtocolError as e:
            resp = Response()
            resp.error(SqlError(4002, "The incoming tabular data stream (TDS) protocol stream is incorrect. (%s)" % e, 16, 1))
            resp.done(w.DONE, w.DONE_ERROR, 0)
            self.send(4, resp.bytes())
            raise
        except Dropped:
            raise
        except Exception:
            log(traceback.format_exc())
            resp = Response()
            resp.error(SqlError(50000, "Internal error of the test server.", 16, 1))
            resp.done(w.DONE, w.DONE_ERROR, 0)
            self.send(4, resp.bytes(self.take_attention()))

    def take_attention(self):
        with self.attn_lock:
            if self.attention.is_set():
                self.attention.clear()
                return True
        return False


def skip_headers(r):
    total = struct.unpack("<I", r.b[r.p:r.p + 4])[0] if r.left() >= 4 else 0
    if 4 <= total <= r.left() and total < 1024:
        r.take(total)


def prelogin_reply():
    opts = [(0x00, bytes([15, 0, 0x07, 0xD0, 0, 0])), (0x01, b"\x02"), (0x02, b"\x00"), (0x03, b""), (0x04, b"\x00")]
    head_len = len(opts) * 5 + 1
    head, body = b"", b""
    for tok, data in opts:
        head += struct.pack(">BHH", tok, head_len + len(body), len(data))
        body += data
    return head + b"\xFF" + body


PROC_IDS = {1: "sp_cursor", 2: "sp_cursoropen", 3: "sp_cursorprepare", 4: "sp_cursorexecute", 5: "sp_cursorprepexec",
            6: "sp_cursorunprepare", 7: "sp_cursorfetch", 8: "sp_cursoroption", 9: "sp_cursorclose",
            10: "sp_executesql", 11: "sp_prepare", 12: "sp_execute", 13: "sp_prepexec", 14: "sp_prepexecrpc",
            15: "sp_unprepare"}


def rpc(sess, data, resp):
    r = w.Reader(data)
    skip_headers(r)
    while r.left() > 0:
        n = r.u16()
        name = PROC_IDS.get(r.u16(), "?") if n == 0xFFFF else r.ucs2(n)
        r.u16()   # option flags
        params = []
        while r.left() > 0 and r.b[r.p] not in (0x80, 0xFF, 0xFE):
            pname = r.b_varchar()
            status = r.u8()
            ti = w.read_typeinfo(r)
            v = w.read_value(r, ti)
            params.append((pname or None, v, bool(status & 0x01), ti))
        run_rpc(sess, name, params, resp)
        if r.left() > 0:
            r.u8()


def run_rpc(sess, name, params, resp):
    proc = name.split(".")[-1].strip("[]").lower()
    plain = [(p[0], p[1]) for p in params]
    status = 0
    outputs = []
    if proc in ("sp_prepare", "sp_prepexec"):
        handle_param = params[0]
        defs = params[1][1] or ""
        stmt = params[2][1] or ""
        with sess.server.lock:
            handle = sess.server.next_handle
            sess.server.next_handle += 1
        names = [x.lower() for x in re.findall(r"@(\w+)", defs)]
        sess.prepared[handle] = (stmt, names)
        if proc == "sp_prepexec":
            values = bind_values(names, params[3:])
            ok = sess.run_batch(stmt, values, resp, in_proc=True)
            status = 0 if ok else 1
        outputs.append((handle_param[0] or "@handle", w.OutCol("", "int4"), handle))
    elif proc == "sp_execute":
        handle = params[0][1]
        if handle not in sess.prepared:
            raise SqlError(8179, "Could not find prepared statement with handle %s." % handle)
        stmt, names = sess.prepared[handle]
        ok = sess.run_batch(stmt, bind_values(names, params[1:]), resp, in_proc=True)
        status = 0 if ok else 1
    elif proc == "sp_unprepare":
        sess.prepared.pop(params[0][1] if params else None, None)
    else:
        try:
            if proc not in PROCS:
                if sess.user_procedure(proc) is None:
                    raise SqlError(2812, "Could not find stored procedure '%s'." % name)
                status = sess.call(proc, plain, resp, False)
            else:
                PROCS[proc](sess, plain, resp)
        except SqlError as e:
            resp.error(e, name)
            resp.done(w.DONEINPROC, w.DONE_ERROR | sess.txstatus(), 0)
            status = 1
    resp.add(w.returnstatus(status))
    for n, (pname, col, v) in enumerate(outputs):
        resp.add(w.returnvalue(n, pname, col, v))
    resp.done(w.DONEPROC, sess.txstatus(), 0xE0)


def bind_values(names, params):
    values = {}
    for n, p in enumerate(params):
        key = p[0].lstrip("@").lower() if p[0] else (names[n] if n < len(names) else "p%d" % (n + 1))
        values[key] = normalise(p[1])
    return values


def normalise(v):
    import decimal
    if isinstance(v, decimal.Decimal):
        return float(v)
    return v


def tm_request(sess, data, resp):
    r = w.Reader(data)
    skip_headers(r)
    kind = r.u16()
    if kind == 5:
        sess.begin(resp)
    elif kind in (7, 8):
        r.b_varchar() if r.left() else None
        again = r.u8() if r.left() else 0
        if kind == 7:
            if sess.trancount:
                sess.trancount = 1
                sess.commit(resp)
        elif sess.trancount:
            sess.rollback(resp)
        if again:
            sess.begin(resp)
    elif kind == 9:
        sess.run_sqlite("SAVEPOINT %s" % tsql.qident(r.b_varchar()))
    resp.done(w.DONE, sess.txstatus(), 0)


def patch_run_batch_params():
    orig = Session.run_batch

    def run_batch(self, sql, params, resp, in_proc=False):
        return orig(self, sql, {k: normalise(v) for k, v in params.items()}, resp, in_proc)
    Session.run_batch = run_batch


patch_run_batch_params()


def main():
    state, user, pwfile = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(pwfile) as f:
        password = f.read().strip()
    os.makedirs(state, exist_ok=True)
    ls = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    ls.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    ls.bind(("127.0.0.1", 0))
    ls.listen(64)
    print(ls.getsockname()[1], flush=True)   # connections wait in the backlog until the catalog is ready
    server = Server(state, user, password)
    while True:
        sock, _ = ls.accept()
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        threading.Thread(target=Conn(server, sock).run, daemon=True).start()


if __name__ == "__main__":
    main()
