#!/usr/bin/env python3
"""A loopback HTTP/1.1 server for the evaluator's HTTP tests.

Prints its port on the first line of standard output, then serves until killed:
  /echo...      200, JSON of the method, path, headers (names lower-cased) and body (Latin-1)
  /bad          400
  /pdf          200 application/pdf
  /text         200 text/plain, two lines
  /files/NAME   the file NAME of the --files folder, 404 when missing
  /partial/X    announces 100 bytes, sends 10 and closes
With --cert and --key it serves HTTPS (TLS 1.2) instead.
"""
import argparse
import json
import os
import ssl
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    files = "."

    def log_message(self, *args):
        pass

    def reply(self, status, ctype, body):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        path = self.path
        if path.startswith("/echo"):
            out = {
                "method": self.command,
                "path": path,
                "headers": {k.lower(): v for k, v in self.headers.items()},
                "body": body.decode("latin-1"),
            }
            self.reply(200, "application/json; charset=utf-8", json.dumps(out).encode("utf-8"))
        elif path == "/bad":
            self.send_error(400)
        elif path == "/pdf":
            self.reply(200, "application/pdf", b"%PDF-1.4 test")
        elif path == "/text":
            self.reply(200, "text/plain", b"line1\nline2")
        elif path.startswith("/files/"):
            name = os.path.join(self.files, os.path.basename(path[len("/files/"):]))
            if os.path.isfile(name):
                with open(name, "rb") as f:
                    self.reply(200, "application/octet-stream", f.read())
            else:
                self.send_error(404)
        elif path.startswith("/partial/"):
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.close_connection = True
        else:
            self.send_error(404)

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = handle_any


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--files", default=".")
    p.add_argument("--cert")
    p.add_argument("--key")
    a = p.parse_args()
    Handler.files = a.files
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if a.cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.minimum_version = ssl.TLSVersion.TLSv1_2
        ctx.load_cert_chain(a.cert, a.key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    sys.exit(0)


if __name__ == "__main__":
    main()
