#!/usr/bin/python3
# Holds a port on 127.0.0.1 the way another program would, until it is killed (or for ten minutes).
# Usage: hold_port.py KIND PORT FILE
#   listener  a listening socket on PORT
#   client    a client connection whose own end is PORT: nothing answers a connect to it, yet a
#             bind of it fails. PORT 0 takes the port the kernel gives an outgoing connection.
# Once the port is held its number is written to FILE.
import os
import socket
import sys
import time

kind, port, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
keep = []
if kind == "listener":
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", port))
    s.listen(5)
    keep.append(s)
elif kind == "client":
    peer = socket.socket()
    peer.bind(("127.0.0.1", 0))
    peer.listen(1)
    s = socket.socket()
    if port:
        s.bind(("127.0.0.1", port))
    s.connect(peer.getsockname())
    conn, _ = peer.accept()
    # The listener is closed: only the connection is left, on a port nothing listens on.
    peer.close()
    keep += [s, conn]
else:
    sys.exit("hold_port.py: unknown kind " + kind)
with open(path + ".part", "w") as f:
    f.write("%d\n" % s.getsockname()[1])
os.rename(path + ".part", path)
time.sleep(600)
