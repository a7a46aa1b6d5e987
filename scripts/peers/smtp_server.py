"""SMTP test server for the mail tests, on aiosmtpd: three listeners on 127.0.0.1.

  plain      no TLS; AUTH LOGIN and PLAIN allowed without it (auth_require_tls=False)
  starttls   STARTTLS with the test CA's certificate; AUTH only after it
  untrusted  STARTTLS with a certificate of a CA nobody trusts

One user with the password read from a file; the login prompts are "Username:" and "Password:".
Each accepted message is kept as its raw bytes (STATE/messages/N.eml) with its envelope
(N.json: listener, mail_from, rcpt_tos). Each session writes its commands, one per line, to
STATE/transcripts/LISTENER-N.txt; login answers (and an initial AUTH response) are written as
"<login answer>".
"""
import argparse
import asyncio
import itertools
import json
import os
import signal
import ssl
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult

counter = itertools.count(1)
lock = threading.Lock()


class Tap:
    """The session's reader, copying command lines to the transcript."""

    def __init__(self, reader, write):
        self._reader = reader
        self._write = write

    async def readuntil(self, separator=b"\n"):
        line = await self._reader.readuntil(separator)
        if separator == b"\n":
            words = line.rstrip(b"\r\n").split(b" ")
            if len(words) > 2 and words[0].upper() == b"AUTH":
                words = words[:2] + [b"<login answer>"]
            self._write(b" ".join(words))
        return line

    async def readline(self):
        line = await self._reader.readline()
        self._write(b"<login answer>")
        return line

    def __getattr__(self, name):
        return getattr(self._reader, name)


class Session(SMTP):
    AuthLoginUsernameChallenge = "Username:"
    AuthLoginPasswordChallenge = "Password:"

    def __init__(self, handler, listener, state, **kw):
        super().__init__(handler, **kw)
        with lock:
            self._number = next(counter)
        self._path = os.path.join(state, "transcripts", "%s-%d.txt" % (listener, self._number))

    def _log(self, line):
        with open(self._path, "ab") as f:
            f.write(line + b"\n")

    def connection_made(self, transport):
        super().connection_made(transport)
        if not isinstance(self._reader, Tap):
            self._reader = Tap(self._reader, self._log)


class Keeper:
    def __init__(self, listener, state):
        self.listener = listener
        self.state = state

    async def handle_DATA(self, server, session, envelope):
        with lock:
            n = next(counter)
        base = os.path.join(self.state, "messages", "%06d" % n)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".json", "w") as f:
            json.dump({"listener": self.listener, "mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos}, f)
        return "250 OK: queued as %06d" % n


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--state", required=True)
    p.add_argument("--ports", required=True, help="plain,starttls,untrusted")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--untrusted-cert")
    p.add_argument("--untrusted-key")
    p.add_argument("--user", required=True)
    p.add_argument("--password-file", required=True)
    a = p.parse_args()
    os.makedirs(os.path.join(a.state, "messages"), exist_ok=True)
    os.makedirs(os.path.join(a.state, "transcripts"), exist_ok=True)
    with open(a.password_file) as f:
        password = f.read().strip()

    def check(server, session, envelope, mechanism, auth_data):
        ok = auth_data.login == a.user.encode() and auth_data.password == password.encode()
        return AuthResult(success=ok, handled=False)

    def context(cert, key):
        c = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        c.load_cert_chain(cert, key)
        return c

    plain, starttls, untrusted = (int(x) for x in a.ports.split(","))
    listeners = [("plain", plain, None, False)]
    if a.cert:
        listeners.append(("starttls", starttls, context(a.cert, a.key), True))
    if a.untrusted_cert:
        listeners.append(("untrusted", untrusted, context(a.untrusted_cert, a.untrusted_key), True))

    controllers = []
    for name, port, tls, require_tls in listeners:
        class C(Controller):
            def factory(self, name=name, tls=tls, require_tls=require_tls):
                return Session(self.handler, name, a.state, tls_context=tls, auth_require_tls=require_tls,
                               authenticator=check, hostname="mail.veltrix.test")
        c = C(Keeper(name, a.state), hostname="127.0.0.1", port=port)
        c.start()
        controllers.append(c)

    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    signal.signal(signal.SIGINT, lambda *_: done.set())
    with open(os.path.join(a.state, "ready"), "w") as f:
        f.write("ok\n")
    done.wait()
    for c in controllers:
        c.stop()


if __name__ == "__main__":
    main()
