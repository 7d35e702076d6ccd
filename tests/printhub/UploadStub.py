#!/usr/bin/env python3
"""A loopback HTTP upload service for the print hub's tests.

Prints its port on the first line of standard output, then serves until killed. Every POST body
is appended, one per line, to the file named by the first argument; the reply is "error: refused"
for a path holding "fail" and "done" otherwise.
"""
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        with open(sys.argv[1], "ab") as f:
            f.write(body + b"\n")
        reply = b"error: refused" if "fail" in self.path else b"done"
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
