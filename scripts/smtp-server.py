#!/usr/bin/python3
# The test SMTP sink of scripts/test-servers, on 127.0.0.1, from Python's standard library only.
# Usage: smtp-server.py CONFIG, where CONFIG holds eight to ten lines: the plain port, the
# STARTTLS port, the implicit-TLS port, the user, the password file, the certificate file, the key
# file, the folder the mails are kept in, optionally the largest message taken in bytes
# (announced in the EHLO reply as "SIZE n", RFC 1870; 0 announces "SIZE" with no limit; empty or
# without the line 104857600) and optionally a fault file (below).
#
# Three listeners:
#   plain     no AUTH, no STARTTLS
#   starttls  STARTTLS offered; AUTH PLAIN and LOGIN only after TLS
#   smtps     TLS from the first byte; AUTH PLAIN and LOGIN
# Mail without AUTH is accepted on every listener (the sender decides whether it signs in).
# Each mail is kept as N.eml (the message as received, dot-stuffing undone) and N.json (the
# envelope, the listener, whether TLS was on and the user that signed in, or null).
# Recipients whose local part starts with "reject-nocode-" get "550 User unknown", other
# "reject-" ones "550 5.1.1 User unknown".
# A MAIL command whose SIZE= parameter, or a message whose bytes, exceed the size get "552 5.3.4
# Message size exceeds fixed maximum message size"; a message is written to its file as it
# arrives, so a large one costs the sink no memory.
#
# Faults of one mail, by a recipient's local part: "defer-" gets "451 4.7.1 Try again later" to
# its RCPT; with a recipient "data-defer-" the end of the data gets "451 4.3.0 Try again later",
# with "data-reject-" "554 5.6.0 Message content rejected"; with "data-stall-" the sink answers
# DATA with 354 and then reads nothing more (for 600 s), with "data-drop-" it closes the
# connection after the 354.
#
# Faults of the whole server, from the fault file, read afresh at each connection (a missing or
# unreadable file: none), a JSON object: "greeting", "EHLO", "HELO", "STARTTLS", "AUTH", "MAIL",
# "RCPT", "DATA" and "end" (the end of the data) each map to the reply sent instead of the usual
# one, or to "drop" (close the connection without a reply) or "stall" (send nothing more, read
# nothing more, for 600 s; for the greeting, the connection is taken and never greeted); "after":
# n holds the faults back until the sink has kept n mails; "slow": n waits n seconds before its
# reply to the end of each mail's data (the mail is kept as usual); "end": "kept-drop" keeps the
# mail and then closes the connection without its reply. After a 421 the sink closes
# the connection, as RFC 5321 says.
import base64
import errno
import json
import os
import socketserver
import ssl
import sys
import threading
import time

with open(sys.argv[1]) as f:
    lines = [line.rstrip("\n") for line in f][:10]
plain_port, starttls_port, smtps_port = (int(p) for p in lines[:3])
user, pwfile, certfile, keyfile, maildir = lines[3:8]
max_size = int(lines[8]) if len(lines) > 8 and lines[8].strip() else 104857600
fault_file = lines[9].strip() if len(lines) > 9 else ""
STALL_SECONDS = 600
TOO_LARGE = "552 5.3.4 Message size exceeds fixed maximum message size"
with open(pwfile) as f:
    password = f.readline().strip()

os.makedirs(maildir, exist_ok=True)
counter_lock = threading.Lock()


def next_number():
    with counter_lock:
        numbers = [int(n.split(".")[0]) for n in os.listdir(maildir)
                   if n.endswith(".json") and n.split(".")[0].isdigit()]
        n = max(numbers, default=0) + 1
        # Reserve the number at once, so two sessions never share it.
        open(os.path.join(maildir, "%d.json" % n), "w").close()
        return n


def kept_mails():
    return sum(1 for n in os.listdir(maildir) if n.endswith(".eml"))


def server_faults():
    if not fault_file:
        return {}
    try:
        with open(fault_file) as f:
            faults = json.load(f)
    except (OSError, ValueError):
        return {}
    if not isinstance(faults, dict):
        return {}
    if kept_mails() < int(faults.get("after", 0)):
        return {}
    return faults


class Drop(Exception):
    pass


context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(certfile, keyfile)


class Session(socketserver.StreamRequestHandler):
    listener = "plain"
    timeout = 60

    def setup(self):
        self.tls = False
        if self.listener == "smtps":
            self.request = context.wrap_socket(self.request, server_side=True)
            self.tls = True
        super().setup()

    def send(self, text):
        self.wfile.write((text + "\r\n").encode("utf-8"))
        self.wfile.flush()

    def readline(self):
        line = self.rfile.readline(65536)
        if not line:
            raise EOFError
        return line.rstrip(b"\r\n")

    def reset(self):
        self.mailfrom = None
        self.rcpts = []

    def can_auth(self):
        return self.listener != "plain" and self.tls

    def fault(self, what):
        # True when the fault file (or a recipient) took the place of the usual answer.
        action = self.faults.get(what)
        if not action:
            return False
        self.act(action)
        return True

    def act(self, action):
        if action == "drop":
            raise Drop()
        if action == "stall":
            time.sleep(STALL_SECONDS)
            raise Drop()
        self.send(action)
        if action.startswith("421"):
            raise Drop()

    def has_rcpt(self, prefix):
        return any(r.split("@")[0].lower().startswith(prefix) for r in self.rcpts)

    def handle(self):
        self.auth_user = None
        self.helo = None
        self.faults = server_faults()
        self.reset()
        try:
            if not self.fault("greeting"):
                self.send("220 qvtest ESMTP ready")
            while True:
                line = self.readline().decode("utf-8", "replace")
                verb, _, arg = line.partition(" ")
                verb = verb.upper()
                if verb in ("EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA") and self.fault(verb):
                    continue
                if verb == "EHLO":
                    self.helo = arg
                    ext = ["qvtest", "8BITMIME", "ENHANCEDSTATUSCODES", "SIZE %d" % max_size if max_size else "SIZE"]
                    if self.listener == "starttls" and not self.tls:
                        ext.append("STARTTLS")
                    if self.can_auth():
                        ext.append("AUTH PLAIN LOGIN")
                    for e in ext[:-1]:
                        self.send("250-" + e)
                    self.send("250 " + ext[-1])
                elif verb == "HELO":
                    self.helo = arg
                    self.send("250 qvtest")
                elif verb == "STARTTLS":
                    if self.listener != "starttls" or self.tls:
                        self.send("502 5.5.1 Command not implemented")
                        continue
                    self.send("220 2.0.0 Ready to start TLS")
                    self.connection = context.wrap_socket(self.connection, server_side=True)
                    self.request = self.connection
                    self.rfile = self.connection.makefile("rb")
                    self.wfile = self.connection.makefile("wb")
                    self.tls = True
                    self.helo = None
                    self.reset()
                elif verb == "AUTH":
                    self.do_auth(arg)
                elif verb == "MAIL":
                    if max_size and size_param(arg) > max_size:
                        self.send(TOO_LARGE)
                        continue
                    self.mailfrom = address_of(arg)
                    self.rcpts = []
                    self.send("250 2.1.0 Ok")
                elif verb == "RCPT":
                    if self.mailfrom is None:
                        self.send("503 5.5.1 Error: need MAIL command")
                        continue
                    to = address_of(arg)
                    local = to.split("@")[0].lower()
                    if local.startswith("defer-"):
                        self.send("451 4.7.1 Try again later")
                    elif local.startswith("reject-nocode-"):
                        self.send("550 User unknown")
                    elif local.startswith("reject-"):
                        self.send("550 5.1.1 User unknown")
                    else:
                        self.rcpts.append(to)
                        self.send("250 2.1.5 Ok")
                elif verb == "DATA":
                    if not self.rcpts:
                        self.send("503 5.5.1 Error: need RCPT command")
                        continue
                    self.send("354 End data with <CR><LF>.<CR><LF>")
                    if self.has_rcpt("data-stall-"):
                        self.act("stall")
                    if self.has_rcpt("data-drop-"):
                        self.act("drop")
                    self.do_data()
                elif verb == "RSET":
                    self.reset()
                    self.send("250 2.0.0 Ok")
                elif verb == "NOOP":
                    self.send("250 2.0.0 Ok")
                elif verb == "QUIT":
                    self.send("221 2.0.0 Bye")
                    return
                else:
                    self.send("502 5.5.2 Error: command not recognized")
        except (EOFError, ConnectionError, ssl.SSLError, OSError, Drop):
            return

    def do_auth(self, arg):
        if not self.can_auth():
            self.send("538 5.7.11 Encryption required for requested authentication mechanism")
            return
        mech, _, initial = arg.partition(" ")
        mech = mech.upper()
        try:
            if mech == "PLAIN":
                if not initial:
                    self.send("334 ")
                    initial = self.readline().decode("ascii")
                parts = base64.b64decode(initial).decode("utf-8").split("\0")
                given_user, given_pw = parts[1], parts[2]
            elif mech == "LOGIN":
                if initial:
                    given_user = base64.b64decode(initial).decode("utf-8")
                else:
                    self.send("334 VXNlcm5hbWU6")
                    given_user = base64.b64decode(self.readline()).decode("utf-8")
                self.send("334 UGFzc3dvcmQ6")
                given_pw = base64.b64decode(self.readline()).decode("utf-8")
            else:
                self.send("504 5.5.4 Unrecognized authentication type")
                return
        except (ValueError, IndexError):
            self.send("501 5.5.2 Cannot decode the response")
            return
        if given_user == user and given_pw == password:
            self.auth_user = given_user
            self.send("235 2.7.0 Authentication successful")
        else:
            self.send("535 5.7.8 Authentication credentials invalid")

    def do_data(self):
        n = next_number()
        eml = os.path.join(maildir, "%d.eml" % n)
        size = 0
        with open(eml + ".part", "wb") as f:
            try:
                while True:
                    line = self.readline()
                    if line == b".":
                        break
                    if line.startswith(b"."):
                        line = line[1:]
                    size += len(line) + 2
                    if not max_size or size <= max_size:
                        f.write(line + b"\r\n")
            except BaseException:
                f.close()
                os.remove(eml + ".part")
                raise
        if max_size and size > max_size:
            os.remove(eml + ".part")
            self.send(TOO_LARGE)
            self.reset()
            return
        slow = self.faults.get("slow")
        if slow:
            time.sleep(float(slow))
        end = self.faults.get("end")
        if not end and self.has_rcpt("data-defer-"):
            end = "451 4.3.0 Try again later"
        if not end and self.has_rcpt("data-reject-"):
            end = "554 5.6.0 Message content rejected"
        if end and end != "kept-drop":
            os.remove(eml + ".part")
            self.act(end)
            self.reset()
            return
        os.rename(eml + ".part", eml)
        meta = {"mailfrom": self.mailfrom, "rcpttos": self.rcpts, "auth_user": self.auth_user,
                "tls": self.tls, "listener": self.listener, "helo": self.helo}
        with open(os.path.join(maildir, "%d.json" % n), "w") as f:
            json.dump(meta, f)
        if end == "kept-drop":
            # The mail is kept, but the client never learns it: the connection goes before the reply.
            raise Drop()
        self.send("250 2.0.0 Ok: queued as %d" % n)
        self.reset()


def size_param(arg):
    # "FROM:<a@b> SIZE=10" -> 10; 0 without the parameter
    for word in arg.split(" ")[1:]:
        key, _, value = word.partition("=")
        if key.upper() == "SIZE" and value.isdigit():
            return int(value)
    return 0


def address_of(arg):
    # "FROM:<a@b> SIZE=10" -> "a@b"
    _, _, rest = arg.partition(":")
    rest = rest.strip()
    if rest.startswith("<"):
        return rest[1:rest.find(">")] if ">" in rest else rest[1:]
    return rest.split(" ")[0]


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


# Once all three listen the sink prints "smtp-server: listening on ports P1 P2 P3"; when one of
# the ports is taken it says which and exits with status 3, and scripts/test-servers tries others.
PORT_TAKEN = 3
servers = []
for port, name in ((plain_port, "plain"), (starttls_port, "starttls"), (smtps_port, "smtps")):
    handler = type("Session_" + name, (Session,), {"listener": name})
    try:
        servers.append(Server(("127.0.0.1", port), handler))
    except OSError as e:
        if e.errno != errno.EADDRINUSE:
            raise
        print("smtp-server: port %d on 127.0.0.1 is taken" % port, file=sys.stderr)
        sys.exit(PORT_TAKEN)
print("smtp-server: listening on ports %d %d %d" % (plain_port, starttls_port, smtps_port), flush=True)
for s in servers[1:]:
    threading.Thread(target=s.serve_forever, daemon=True).start()
servers[0].serve_forever()
