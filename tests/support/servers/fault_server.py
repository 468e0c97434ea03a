#!/usr/bin/env python3
"""HTTP server that misbehaves on purpose, for the transfer tests.

Listens on 127.0.0.1 on a port the system picks and prints "port N" once it accepts connections.
Every request is appended to the log file before it is answered, one line each:
METHOD <tab> TARGET <tab> Name: value <tab> ...  (tab, newline, backslash, quote and other control
characters in values written as \\xHH), so a test can check the headers a client sent.

Routes (the first two path segments choose; anything after them is ignored, so a test can give the
file a name, as in /bytes/100/file.bin):
  /bytes/N                 200 with N bytes, byte i being i % 251
  /status/CODE[?location=URL]
                           answer CODE with a short body; Location only when given
  /reset/N[?length=M]      announce M bytes (default 2N), send N, then reset the connection
  /short/N[?length=M]      announce M bytes (default N+100), send N, then close normally
  /slow/N[?after=K&delay=S]
                           announce and send N bytes, but stall S seconds (default 30) after the
                           first K (default N/2)
  /length/N[?value=TEXT]   send N bytes with "Content-Length: TEXT" (any text, also blanks); no
                           Content-Length header at all without value (the close ends the body)
  /digest/N                N bytes behind HTTP digest authentication (MD5, qop=auth)
Anything else is 404.
"""

import argparse
import hashlib
import http.server
import os
import socket
import socketserver
import struct
import sys
import threading
import time
import urllib.parse

LOG_LOCK = threading.Lock()
DIGEST_REALM = "skarpel-digest"


def pattern_bytes(count):
    block = bytes(i % 251 for i in range(251))
    whole, rest = divmod(count, 251)
    return block * whole + block[:rest]


def escape(text):
    out = []
    for ch in text:
        if ch in "\t\n\r\\\"" or ord(ch) < 0x20 or ord(ch) == 0x7F:
            out.append("\\x%02X" % (ord(ch) & 0xFF))
        else:
            out.append(ch)
    return "".join(out)


def md5_hex(text):
    return hashlib.md5(text.encode("utf-8")).hexdigest()


def parse_digest(header):
    """Splits the parameters of a Digest Authorization header into a dict."""
    if not header.lower().startswith("digest "):
        return None
    fields = {}
    rest = header[7:]
    while rest:
        rest = rest.lstrip(" ,")
        if "=" not in rest:
            break
        name, rest = rest.split("=", 1)
        if rest.startswith('"'):
            end = rest.find('"', 1)
            if end < 0:
                return None
            value, rest = rest[1:end], rest[end + 1:]
        else:
            value, _, rest = rest.partition(",")
        fields[name.strip().lower()] = value.strip()
    return fields


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "skarpel-fault-server"

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def do_GET(self):
        self.handle_request(send_body=True)

    def do_HEAD(self):
        self.handle_request(send_body=False)

    # -- helpers ---------------------------------------------------------------------------------

    def log_request_headers(self):
        fields = [self.command, escape(self.path)]
        fields += ["%s: %s" % (name, escape(value)) for name, value in self.headers.items()]
        with LOG_LOCK:
            with open(self.server.log_path, "a", encoding="utf-8") as log:
                log.write("\t".join(fields) + "\n")

    def start(self, code, headers):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.flush()

    def write(self, data):
        if self.send_body and data:
            self.wfile.write(data)
            self.wfile.flush()

    def answer(self, code, body, headers=()):
        headers = list(headers)
        if code >= 200 and code not in (204, 304):
            headers.append(("Content-Length", str(len(body))))
        else:
            body = b""
        self.start(code, headers)
        self.write(body)

    def reset_connection(self):
        # A zero linger time makes close() send RST instead of FIN.
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.close_connection = True
        self.connection.close()

    # -- routes ----------------------------------------------------------------------------------

    def handle_request(self, send_body):
        self.send_body = send_body
        self.log_request_headers()
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        segments = url.path.strip("/").split("/")
        route = segments[0]
        try:
            number = int(segments[1]) if len(segments) > 1 else 0
        except ValueError:
            number = -1
        handler = getattr(self, "route_" + route, None)
        if handler is None or number < 0:
            self.answer(404, b"not found\n")
            return
        handler(number, query)

    def route_bytes(self, count, query):
        self.answer(200, pattern_bytes(count), [("Content-Type", "application/octet-stream")])

    def route_status(self, code, query):
        headers = []
        if "location" in query:
            headers.append(("Location", query["location"]))
        self.answer(code, ("status %d\n" % code).encode(), headers)

    def route_reset(self, count, query):
        announced = int(query.get("length", 2 * count))
        self.start(200, [("Content-Length", str(announced))])
        self.write(pattern_bytes(count))
        self.reset_connection()

    def route_short(self, count, query):
        announced = int(query.get("length", count + 100))
        self.start(200, [("Content-Length", str(announced)), ("Connection", "close")])
        self.write(pattern_bytes(count))
        self.close_connection = True

    def route_slow(self, count, query):
        after = int(query.get("after", count // 2))
        delay = float(query.get("delay", 30))
        body = pattern_bytes(count)
        self.start(200, [("Content-Length", str(count))])
        self.write(body[:after])
        time.sleep(delay)
        self.write(body[after:])

    def route_length(self, count, query):
        headers = [("Connection", "close")]
        if "value" in query:
            headers.append(("Content-Length", query["value"]))
        self.start(200, headers)
        self.write(pattern_bytes(count))
        self.close_connection = True

    def route_digest(self, count, query):
        fields = parse_digest(self.headers.get("Authorization", ""))
        if fields is not None and self.digest_matches(fields):
            self.route_bytes(count, query)
            return
        challenge = 'Digest realm="%s", nonce="%s", qop="auth", algorithm=MD5' % (
            DIGEST_REALM, self.server.nonce)
        self.answer(401, b"authorization required\n", [("WWW-Authenticate", challenge)])

    def digest_matches(self, fields):
        if fields.get("username") != self.server.user or fields.get("nonce") != self.server.nonce:
            return False
        ha1 = md5_hex("%s:%s:%s" % (self.server.user, DIGEST_REALM, self.server.password))
        ha2 = md5_hex("%s:%s" % (self.command, fields.get("uri", "")))
        if fields.get("qop") == "auth":
            expected = md5_hex(":".join(
                [ha1, self.server.nonce, fields.get("nc", ""), fields.get("cnonce", ""), "auth", ha2]))
        else:
            expected = md5_hex("%s:%s:%s" % (ha1, self.server.nonce, ha2))
        return fields.get("response") == expected


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--log", required=True, help="file that receives the request log")
    parser.add_argument("--user", default="tester")
    parser.add_argument("--password", default="secret")
    args = parser.parse_args()

    server = Server(("127.0.0.1", 0), Handler)
    server.log_path = args.log
    server.user = args.user
    server.password = args.password
    server.nonce = os.urandom(16).hex()
    open(args.log, "a").close()
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
