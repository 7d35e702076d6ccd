#!/usr/bin/env python3
"""A loopback SOAP 1.1 service for the action engine's xcall tests.

Prints its port on the first line of standard output, then serves until killed:
  GET  /wsdl            the WSDL: service "Service", port "ServiceSoap" at /soap
  GET  /wsdl-nowhere    the same WSDL with the address on an unused port
  POST /soap            XCallMain: checks SOAPAction, content type and envelope; answers the
                        argument a in XCallMainResult as "echo:" + a; an argument that holds
                        "fault" is answered with a SOAP fault; a wrong request gets 400
"""
import sys
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from xml.sax.saxutils import escape

SOAP = "http://schemas.xmlsoap.org/soap/envelope/"
TNS = "http://tempuri.org/"

WSDL = """<?xml version="1.0" encoding="utf-8"?>
<wsdl:definitions xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/" xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/"
  xmlns:soap12="http://schemas.xmlsoap.org/wsdl/soap12/" xmlns:tns="http://tempuri.org/" targetNamespace="http://tempuri.org/">
  <wsdl:service name="Other"><wsdl:port name="ServiceSoap"><soap:address location="http://127.0.0.1:1/other"/></wsdl:port></wsdl:service>
  <wsdl:service name="Service">
    <wsdl:port name="ServiceSoap12"><soap12:address location="http://127.0.0.1:1/soap12"/></wsdl:port>
    <wsdl:port name="ServiceSoap" binding="tns:ServiceSoap"><soap:address location="%s"/></wsdl:port>
  </wsdl:service>
</wsdl:definitions>
"""


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, ctype, body):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        port = self.server.server_address[1]
        if self.path == "/wsdl":
            self.reply(200, "text/xml", (WSDL % ("http://127.0.0.1:%d/soap" % port)).encode())
        elif self.path == "/wsdl-nowhere":
            self.reply(200, "text/xml", (WSDL % "http://127.0.0.1:9/soap").encode())
        else:
            self.send_error(404)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length)
        action = (self.headers.get("SOAPAction") or "").strip('"')
        ctype = self.headers.get("Content-Type") or ""
        if self.path != "/soap" or action != TNS + "XCallMain" or not ctype.startswith("text/xml"):
            self.send_error(400)
            return
        try:
            root = ET.fromstring(body)
            a = root.find("{%s}Body/{%s}XCallMain/{%s}a" % (SOAP, TNS, TNS))
            if root.tag != "{%s}Envelope" % SOAP or a is None:
                raise ValueError("no argument")
        except Exception:
            self.send_error(400)
            return
        text = a.text or ""
        if "fault" in text:
            out = ('<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="%s"><soap:Body><soap:Fault>'
                   '<faultcode>soap:Server</faultcode><faultstring>Server was unable to process request. &lt;bad&gt;'
                   '</faultstring></soap:Fault></soap:Body></soap:Envelope>' % SOAP)
            self.reply(500, "text/xml; charset=utf-8", out.encode())
            return
        out = ('<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="%s"><soap:Body>'
               '<XCallMainResponse xmlns="%s"><XCallMainResult>%s</XCallMainResult></XCallMainResponse>'
               '</soap:Body></soap:Envelope>' % (SOAP, TNS, escape("echo:" + text)))
        self.reply(200, "text/xml; charset=utf-8", out.encode("utf-8"))


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
