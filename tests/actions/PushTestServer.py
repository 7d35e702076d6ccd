#!/usr/bin/env python3
"""A loopback stand-in for the push service's legacy send path, for the push notification tests.

Prints its port on the first line of standard output, then serves until killed:
  POST /fcm/send   answers "auth=" + the Authorization header, a line break, then the request
                   body exactly as it came
  anything else    404
"""
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.path != "/fcm/send":
            self.send_response(404)
            self.end_headers()
            return
        reply = b"auth=" + self.headers.get("Authorization", "").encode() + b"\n" + body
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
