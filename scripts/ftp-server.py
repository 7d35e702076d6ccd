#!/usr/bin/python3
# The test FTP server of scripts/test-servers: one login, no anonymous access, on 127.0.0.1.
# Usage: ftp-server.py CONFIG, where CONFIG holds four lines: port, user, password file, root.
# The password is read from its file, so it never shows on a command line.
# Once it listens it prints "ftp-server: listening on 127.0.0.1:PORT"; when the port is taken it
# says so and exits with status 3, and scripts/test-servers tries another.
import errno
import socket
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
PORT_TAKEN = 3
# The socket is bound here, not by pyftpdlib, whose bind hides the error number of a failure.
sock = socket.socket()
sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
try:
    sock.bind(("127.0.0.1", int(port)))
    server = FTPServer(sock, handler)
except OSError as e:
    if e.errno != errno.EADDRINUSE:
        raise
    print("ftp-server: port %s on 127.0.0.1 is taken" % port, file=sys.stderr)
    sys.exit(PORT_TAKEN)
print("ftp-server: listening on 127.0.0.1:%s" % port, flush=True)
server.serve_forever()
