#!/usr/bin/python3
# The test FTP server of scripts/test-servers: one login, no anonymous access, on 127.0.0.1.
# Usage: ftp-server.py CONFIG, where CONFIG holds four lines: port, user, password file, root.
# The password is read from its file, so it never shows on a command line.
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

with open(sys.argv[1]) as f:
    port, user, pwfile, root = [line.rstrip("\n") for line in f][:4]
with open(pwfile) as f:
    password = f.readline().strip()

authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")
handler = FTPHandler
handler.authorizer = authorizer
handler.passive_ports = None
handler.masquerade_address = None
server = FTPServer(("127.0.0.1", int(port)), handler)
server.serve_forever()
