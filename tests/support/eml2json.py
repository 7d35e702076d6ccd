#!/usr/bin/python3
# A received mail as JSON for the mail tests: eml2json.py FILE.eml prints the decoded headers, the
# text and HTML bodies and every attachment (name, type, charset, size, SHA-256), the addresses of
# the address headers and every defect the parser found in the message, its parts and headers,
# from Python's email package, so the tests check what a mail reader would see.
import email
import email.policy
import hashlib
import json
import sys

with open(sys.argv[1], "rb") as f:
    msg = email.message_from_binary_file(f, policy=email.policy.default)

out = {"headers": {}, "text": None, "html": None, "content_type": msg.get_content_type(), "parts": [],
       "addresses": {}, "defects": []}
for name in ("From", "To", "Cc", "Bcc", "Subject", "Date", "Message-ID", "MIME-Version"):
    if name in msg:
        out["headers"][name] = str(msg[name])
for name in ("From", "To", "Cc"):
    if name in msg:
        out["addresses"][name] = [[a.display_name, a.addr_spec] for a in msg[name].addresses]
for part in msg.walk():
    for d in part.defects:
        out["defects"].append("%s: %s" % (part.get_content_type(), type(d).__name__))
    for name, value in part.items():
        for d in getattr(value, "defects", ()):
            out["defects"].append("%s: %s" % (name, type(d).__name__))
for part in msg.walk():
    if part.is_multipart():
        continue
    filename = part.get_filename()
    payload = part.get_payload(decode=True) or b""
    if filename is None and part.get_content_type() == "text/plain" and out["text"] is None:
        out["text"] = part.get_content()
    elif filename is None and part.get_content_type() == "text/html" and out["html"] is None:
        out["html"] = part.get_content()
    else:
        out["parts"].append({"name": filename, "type": part.get_content_type(),
                             "charset": part.get_content_charset(), "size": len(payload),
                             "sha256": hashlib.sha256(payload).hexdigest()})
json.dump(out, sys.stdout)
