"""A private FTP server for the transfer tests, on pyftpdlib.

Two listeners on 127.0.0.1 share one user (random password) and one root folder:
  - the full one: FEAT lists MLST, so clients list with MLSD;
  - the plain one: MLSD and MLST are switched off, so clients fall back to LIST.
Both take passive and active (PORT/EPRT) data connections; an active connection must go to the
client's own address. The server writes STATE/ready once it listens.
"""
import argparse
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--state", required=True)
    p.add_argument("--root", required=True)
    p.add_argument("--ports", required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--password-file", required=True)
    a = p.parse_args()
    with open(a.password_file) as f:
        password = f.read().strip()
    full_port, plain_port = (int(x) for x in a.ports.split(","))

    auth = DummyAuthorizer()
    auth.add_user(a.user, password, a.root, perm="elradfmwMT")

    class Full(FTPHandler):
        pass

    Full.authorizer = auth
    Full.banner = "veltrix test ftp ready"
    Full.permit_foreign_addresses = False
    Full.use_gmt_times = True
    Full.auth_failed_timeout = 0.1

    class Plain(Full):
        proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k not in ("MLSD", "MLST")}

    logging.basicConfig(stream=sys.stderr, level=logging.WARNING)
    full = FTPServer(("127.0.0.1", full_port), Full)
    FTPServer(("127.0.0.1", plain_port), Plain)
    with open(os.path.join(a.state, "ready"), "w") as f:
        f.write("ok\n")
    full.serve_forever()


if __name__ == "__main__":
    main()
