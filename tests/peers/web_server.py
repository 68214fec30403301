#!/usr/bin/env python3
"""A web server for the HTTP tests, on 127.0.0.1.

    web_server.py --port N [--root DIR] [--log FILE] [--tls MODE --certs DIR]
    web_server.py --port N --proxy [--credentials USER:PASS] [--log FILE]
    web_server.py --make-certs DIR

Serves the files of --root and the routes below. --log appends one JSON
line per request: the client's port and the request's raw bytes (request
line, headers and body) in base64. --tls serves HTTPS with one of the
certificates that --make-certs writes (good, selfsigned, selfsigned2,
expired, wrongname; ca.pem is the test authority). --proxy makes a forward
proxy that answers 407 until Proxy-Authorization carries the credentials
(default ada:secret), then forwards requests and tunnels CONNECT.

Routes: /redirect/{301,302,303,307}?to=PATH, /status/{404,500} and
/status/{404,500}-empty, /gzip, /zlib, /deflate (raw), /chunked, /sized,
/big?size=N[&nostore=1], /cookies/set?kind={session,expires,maxage}&name=N&value=V[&httponly=1],
/cookies/echo, /cookies/long?size=N, /headers/big?size=N[&nostore=1], /auth/basic,
/slow?chunks=N&delay=MS, /nostore, /echo[?delay=MS], /utf8?bom=0|1&gzip=0|1 (a text/html
page with charset=utf-8), /bomb?size=N (N zero bytes, gzip-encoded),
/p3p (a P3P header with a policyref), /badgzip (a body that says gzip and is
not), /typed?type=T&body=B[&note=N] (the body B as type T, with the header
X-Note: N when given). Hostile hosts: /endless[?nostore=1] (a chunked page that never ends), /headers/endless
(header lines without end), /headers/stall?delay=S (a status line and a header,
then silence for S seconds), /headers/trickle?delay=S&for=T (a status line, then
a short header line every S seconds, never ended), /trickle?delay=S&for=T (whole headers
announcing a long body, then the body one byte every S seconds), /loop (a
redirect to itself); each stops after five minutes (T seconds for the
trickles) or when the client goes.
"""
import argparse
import base64
import gzip
import http.client
import http.server
import json
import os
import select
import socket
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
import zlib

PAGE = (b"<html>\r\n<head><title>Sablirox test page</title></head>\r\n<body>\r\n"
        + b"<p>The quick brown fox jumps over the lazy dog.</p>\r\n" * 40
        + b"</body>\r\n</html>\r\n")


class Recorder:
    """Wraps the connection's reading side and keeps what was read."""

    def __init__(self, stream):
        self.stream = stream
        self.seen = bytearray()

    def readline(self, *args):
        data = self.stream.readline(*args)
        self.seen += data
        return data

    def read(self, *args):
        data = self.stream.read(*args)
        self.seen += data
        return data

    def __getattr__(self, name):
        return getattr(self.stream, name)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "SablTest/1.0"
    sys_version = ""

    def version_string(self):
        return self.server_version

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        self.rfile = Recorder(self.rfile)

    def handle_one_request(self):
        self.rfile.seen = bytearray()
        self.request_body = b""
        super().handle_one_request()

    def finish_log(self):
        path = self.server.options.log
        if not path:
            return
        record = {"port": self.client_address[1],
                  "raw": base64.b64encode(bytes(self.rfile.seen)).decode()}
        with self.server.log_lock, open(path, "a") as log:
            log.write(json.dumps(record) + "\n")

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.request_body = self.rfile.read(length) if length else b""
        self.finish_log()

    def reply(self, status, body=b"", headers=(), reason=None):
        self.send_response(status, reason)
        for name, value in headers:
            self.send_header(name, value)
        if not any(name.lower() in ("content-length", "transfer-encoding") for name, _ in headers):
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD" and body:
            self.wfile.write(body)

    def chunked(self, pieces, delay=0.0, headers=()):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Transfer-Encoding", "chunked")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        for piece in pieces:
            self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.flush()
            if delay:
                time.sleep(delay)
        self.wfile.write(b"0\r\n\r\n")

    def hostile(self, path, query):
        """Writes until the client goes or five minutes are over."""
        self.close_connection = True
        deadline = time.time() + 300
        try:
            if path == "/headers/stall":
                self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n")
                self.wfile.flush()
                time.sleep(min(float(query.get("delay", "60")), 300))
                return
            if path in ("/headers/trickle", "/trickle"):
                delay = float(query.get("delay", "1"))
                end = time.time() + min(float(query.get("for", "300")), 300)
                head = b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                if path == "/trickle":
                    self.wfile.write(head + b"Content-Length: 1000000\r\n\r\n")
                else:
                    self.wfile.write(head)
                line = 0
                while time.time() < end:
                    self.wfile.write(b"y" if path == "/trickle" else b"X-Trickle-%d: y\r\n" % line)
                    self.wfile.flush()
                    line += 1
                    time.sleep(delay)
                return
            if path == "/headers/endless":
                self.wfile.write(b"HTTP/1.1 200 OK\r\n")
                line = 0
                while time.time() < deadline:
                    self.wfile.write(b"X-Endless-%d: %s\r\n" % (line, b"y" * 100))
                    line += 1
                return
            store = b"Cache-Control: no-store\r\n" if query.get("nostore") == "1" else b""
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n"
                             + store + b"\r\n")
            piece = b"<p>" + b"and more " * 1000 + b"</p>\r\n"
            chunk = b"%x\r\n%s\r\n" % (len(piece), piece)
            while time.time() < deadline:
                self.wfile.write(chunk)
        except OSError:
            pass

    def do_GET(self):
        self.read_body()
        if self.server.options.proxy:
            return self.forward()
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        path = url.path
        html = [("Content-Type", "text/html")]
        if path.startswith("/redirect/"):
            status = int(path.rsplit("/", 1)[1])
            return self.reply(status, b"moved\r\n", [("Location", query.get("to", "/hello.html"))] + html)
        if path in ("/status/404", "/status/500"):
            status = int(path[-3:])
            return self.reply(status, b"<html><body>server says %d</body></html>" % status, html)
        if path in ("/status/404-empty", "/status/500-empty"):
            return self.reply(int(path[8:11]), b"", html)
        if path == "/gzip":
            return self.reply(200, gzip.compress(PAGE, mtime=0), html + [("Content-Encoding", "gzip")])
        if path == "/zlib":
            return self.reply(200, zlib.compress(PAGE), html + [("Content-Encoding", "deflate")])
        if path == "/deflate":
            raw = zlib.compressobj(9, zlib.DEFLATED, -15)
            return self.reply(200, raw.compress(PAGE) + raw.flush(), html + [("Content-Encoding", "deflate")])
        if path == "/chunked":
            return self.chunked([PAGE[i:i + 500] for i in range(0, len(PAGE), 500)])
        if path == "/sized":
            return self.reply(200, PAGE, html)
        if path == "/big":
            size = int(query.get("size", "1000000"))
            block = bytes(range(256)) * 64
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(size))
            if query.get("nostore") == "1":
                self.send_header("Cache-Control", "no-store")
            self.end_headers()
            sent = 0
            while sent < size:
                piece = block[: min(len(block), size - sent)]
                self.wfile.write(piece)
                sent += len(piece)
            return
        if path in ("/endless", "/headers/endless", "/headers/stall", "/headers/trickle", "/trickle"):
            return self.hostile(path, query)
        if path == "/loop":
            return self.reply(302, b"", [("Location", "/loop")])
        if path == "/cookies/set":
            name, value = query.get("name", "c"), query.get("value", "v")
            kind = query.get("kind", "session")
            cookie = "%s=%s; Path=/" % (name, value)
            if kind == "expires":
                cookie += "; Expires=Fri, 01 Jan 2100 00:00:00 GMT"
            elif kind == "maxage":
                cookie += "; Max-Age=86400"
            if query.get("httponly") == "1":
                cookie += "; HttpOnly"
            return self.reply(200, b"set\r\n", [("Set-Cookie", cookie), ("Content-Type", "text/plain")])
        if path == "/cookies/echo":
            return self.reply(200, (self.headers.get("Cookie") or "").encode(), [("Content-Type", "text/plain")])
        if path == "/cookies/long":
            value = "x" * int(query.get("size", "5000"))
            return self.reply(200, b"long\r\n", [("Set-Cookie", "long=%s; Path=/" % value)])
        if path == "/headers/big":
            return self.reply(200, b"big\r\n", [("X-Big", "y" * int(query.get("size", "70000")))])
        if path == "/auth/basic":
            wanted = "Basic " + base64.b64encode(self.server.options.credentials.encode()).decode()
            if self.headers.get("Authorization") != wanted:
                return self.reply(401, b"<html><body>who are you?</body></html>",
                                  [("WWW-Authenticate", 'Basic realm="sablirox"')] + html)
            return self.reply(200, b"<html><body>welcome</body></html>", html)
        if path == "/slow":
            chunks = int(query.get("chunks", "5"))
            delay = int(query.get("delay", "200")) / 1000.0
            return self.chunked([b"piece %d\r\n" % i for i in range(chunks)], delay)
        if path == "/nostore":
            return self.reply(200, PAGE, html + [("Cache-Control", "no-store")])
        if path == "/utf8":
            body = (b"\xef\xbb\xbf" if query.get("bom") == "1" else b"") + "<html><body>caf\u00e9</body></html>".encode()
            headers = [("Content-Type", "text/html;charset=utf-8")]
            if query.get("gzip") == "1":
                body = gzip.compress(body, mtime=0)
                headers.append(("Content-Encoding", "gzip"))
            return self.reply(200, body, headers)
        if path == "/bomb":
            packer = zlib.compressobj(9, zlib.DEFLATED, 31)
            zeros = bytes(1 << 20)
            size = int(query.get("size", "1000000"))
            body = b"".join(packer.compress(zeros[: min(len(zeros), size - at)]) for at in range(0, size, len(zeros)))
            body += packer.flush()
            return self.reply(200, body, html + [("Content-Encoding", "gzip")])
        if path == "/badgzip":
            return self.reply(200, b"\x1f\x8b\x08\x00 this is no gzip stream", html + [("Content-Encoding", "gzip")])
        if path == "/p3p":
            return self.reply(200, PAGE, html + [("P3P", 'CP="NOI DSP", policyref="/w3c/p3p.xml"')])
        if path == "/typed":
            headers = [("Content-Type", query.get("type", "text/html"))]
            if "note" in query:
                headers.append(("X-Note", query["note"]))
            return self.reply(200, query.get("body", "").encode(), headers)
        if path == "/echo":
            time.sleep(int(query.get("delay", "0")) / 1000.0)
            return self.reply(200, self.command.encode() + b" " + self.request_body, [("Content-Type", "text/plain")])
        return self.static(path)

    do_POST = do_GET
    do_PUT = do_GET
    do_HEAD = do_GET

    def static(self, path):
        root = os.path.realpath(self.server.options.root or ".")
        file = os.path.realpath(os.path.join(root, urllib.parse.unquote(path).lstrip("/")))
        if not file.startswith(root + os.sep) or not os.path.isfile(file):
            return self.reply(404, b"<html><body>no such file</body></html>", [("Content-Type", "text/html")])
        with open(file, "rb") as f:
            body = f.read()
        # A page at an address without an extension (a console's /webconsole/run) is HTML too.
        page = file.endswith((".htm", ".html")) or ("." not in os.path.basename(file) and body.startswith(b"<html"))
        kind = "text/html" if page else "text/plain"
        return self.reply(200, body, [("Content-Type", kind)])

    # The forward proxy.

    def authorised(self):
        wanted = "Basic " + base64.b64encode(self.server.options.credentials.encode()).decode()
        if self.headers.get("Proxy-Authorization") == wanted:
            return True
        self.reply(407, b"<html><body>proxy credentials needed</body></html>",
                   [("Proxy-Authenticate", 'Basic realm="proxy"'), ("Content-Type", "text/html")])
        return False

    def forward(self):
        if not self.authorised():
            return
        url = urllib.parse.urlsplit(self.path)
        if url.scheme != "http":
            return self.reply(400, b"absolute http URL expected")
        upstream = http.client.HTTPConnection(url.hostname, url.port or 80, timeout=30)
        headers = {k: v for k, v in self.headers.items()
                   if k.lower() not in ("proxy-authorization", "proxy-connection", "connection", "keep-alive")}
        target = url.path + ("?" + url.query if url.query else "")
        upstream.request(self.command, target or "/", body=self.request_body or None, headers=headers)
        answer = upstream.getresponse()
        body = answer.read()
        hop = ("connection", "keep-alive", "transfer-encoding", "content-length")
        self.reply(answer.status, body, [(k, v) for k, v in answer.getheaders() if k.lower() not in hop],
                   answer.reason)
        upstream.close()

    def do_CONNECT(self):
        self.finish_log()
        if not self.server.options.proxy:
            return self.reply(405, b"")
        if not self.authorised():
            return
        host, _, port = self.path.rpartition(":")
        try:
            upstream = socket.create_connection((host, int(port)), timeout=30)
        except OSError:
            return self.reply(502, b"")
        self.send_response(200, "Connection established")
        self.end_headers()
        self.wfile.flush()
        client = self.connection
        ends = [client, upstream]
        while True:
            ready, _, _ = select.select(ends, [], [], 30)
            if not ready:
                break
            done = False
            for end in ready:
                data = end.recv(65536)
                if not data:
                    done = True
                    break
                (upstream if end is client else client).sendall(data)
            if done:
                break
        upstream.close()
        self.close_connection = True


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def run(command, cwd):
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certs(folder):
    """A test authority and the server certificates the TLS tests use."""
    os.makedirs(folder, exist_ok=True)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run(["openssl", "req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "3650",
         "-subj", "/CN=Sablirox Test Authority"], folder)
    names = {"good": "DNS:localhost,IP:127.0.0.1", "expired": "DNS:localhost,IP:127.0.0.1",
             "wrongname": "DNS:wrong.example"}
    for name, alt in names.items():
        with open(os.path.join(folder, name + ".ext"), "w") as ext:
            ext.write("subjectAltName=%s\n" % alt)
        common = "wrong.example" if name == "wrongname" else "localhost"
        run(["openssl", "req", "-new", *ec, "-keyout", name + ".key", "-out", name + ".csr",
             "-subj", "/CN=" + common], folder)
    run(["openssl", "x509", "-req", "-in", "good.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
         "-out", "good.pem", "-days", "3650", "-extfile", "good.ext"], folder)
    run(["openssl", "x509", "-req", "-in", "wrongname.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
         "-CAcreateserial", "-out", "wrongname.pem", "-days", "3650", "-extfile", "wrongname.ext"], folder)
    # An authority run that can back-date: the expired certificate.
    with open(os.path.join(folder, "index.txt"), "w"):
        pass
    with open(os.path.join(folder, "serial"), "w") as serial:
        serial.write("1000\n")
    with open(os.path.join(folder, "ca.cnf"), "w") as cnf:
        cnf.write("[ca]\ndefault_ca=test\n[test]\ndatabase=index.txt\nnew_certs_dir=.\nserial=serial\n"
                  "default_md=sha256\npolicy=any\n[any]\ncommonName=supplied\n")
    run(["openssl", "ca", "-batch", "-config", "ca.cnf", "-cert", "ca.pem", "-keyfile", "ca.key",
         "-in", "expired.csr", "-out", "expired.pem", "-startdate", "20200101000000Z",
         "-enddate", "20200201000000Z", "-extfile", "expired.ext", "-notext"], folder)
    for name in ("selfsigned", "selfsigned2"):
        run(["openssl", "req", "-x509", *ec, "-keyout", name + ".key", "-out", name + ".pem", "-days", "3650",
             "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"], folder)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--root")
    parser.add_argument("--log")
    parser.add_argument("--tls")
    parser.add_argument("--certs")
    parser.add_argument("--proxy", action="store_true")
    parser.add_argument("--credentials", default="ada:secret")
    parser.add_argument("--make-certs")
    options = parser.parse_args()
    if options.make_certs:
        make_certs(options.make_certs)
        return 0
    server = Server(("127.0.0.1", options.port), Handler)
    server.options = options
    server.log_lock = threading.Lock()
    if options.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(options.certs, options.tls + ".pem"),
                                os.path.join(options.certs, options.tls + ".key"))
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("listening on %d" % server.server_address[1], flush=True)
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
