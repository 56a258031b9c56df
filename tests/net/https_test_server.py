#!/usr/bin/env python3
"""Local HTTPS server for the download tests.

Creates a private test CA and server certificates with openssl in WORK, then serves the files of
ROOT on loopback through several listeners, each with its own certificate:

  good        certificate for localhost / 127.0.0.1, issued by the test CA
  wronghost   certificate for another host name, issued by the test CA
  expired     expired certificate for localhost, issued by the test CA
  unknownca   certificate for localhost, issued by a CA the client does not know
  plain       plain http, no TLS

Special paths on every listener:
  /redirect?to=PATH   302 to PATH on the same listener
  /redirect-http      302 to /js.abr on the plain listener
  /empty              200 with an empty body
  /stall              200, announces a body, sends a few bytes and then nothing
Anything else is a file of ROOT, or 404.

Every request's path is appended to WORK/requests.log. Once listening, one JSON line with the CA
file and the ports is printed on stdout. The server runs until stdin closes or it is killed.
"""
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_ca(work, name):
    key, pem = os.path.join(work, name + ".key"), os.path.join(work, name + ".pem")
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", key, "-out", pem, "-days", "2", "-subj", "/CN=Talvecast " + name,
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    return key, pem


def make_cert(work, name, ca, san, days):
    key, csr, pem = (os.path.join(work, name + ext) for ext in (".key", ".csr", ".pem"))
    ext = os.path.join(work, name + ".ext")
    with open(ext, "w") as f:
        f.write("subjectAltName=%s\nextendedKeyUsage=serverAuth\n" % san)
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key,
            "-out", csr, "-subj", "/CN=" + san.split(",")[0].split(":")[1])
    openssl("x509", "-req", "-in", csr, "-CA", ca[1], "-CAkey", ca[0], "-CAcreateserial", "-out", pem,
            "-days", str(days), "-extfile", ext)
    return key, pem


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."
    log_file = None
    ports = {}

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(self.log_file, "a") as f:
            f.write(self.path + "\n")
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/redirect":
            target = urllib.parse.parse_qs(url.query).get("to", ["/js.abr"])[0]
            return self.reply(302, b"", {"Location": target})
        if url.path == "/redirect-http":
            return self.reply(302, b"", {"Location": "http://127.0.0.1:%d/js.abr" % self.ports["plain"]})
        if url.path == "/empty":
            return self.reply(200, b"")
        if url.path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"// stalled\n")
            self.wfile.flush()
            time.sleep(120)
            return
        path = os.path.join(self.root, os.path.basename(url.path))
        if url.path.strip("/") and os.path.isfile(path):
            with open(path, "rb") as f:
                return self.reply(200, f.read())
        self.reply(404, b"not found\n")

    def reply(self, status, body, headers=None):
        self.send_response(status)
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    root, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    ca = make_ca(work, "ca")
    other_ca = make_ca(work, "otherca")
    certs = {
        "good": make_cert(work, "good", ca, "DNS:localhost,IP:127.0.0.1", 2),
        "wronghost": make_cert(work, "wronghost", ca, "DNS:wrong.invalid", 2),
        "expired": make_cert(work, "expired", ca, "DNS:localhost,IP:127.0.0.1", -1),
        "unknownca": make_cert(work, "unknownca", other_ca, "DNS:localhost,IP:127.0.0.1", 2),
        "plain": None,
    }
    Handler.root = root
    Handler.log_file = os.path.join(work, "requests.log")
    open(Handler.log_file, "w").close()
    servers = {}
    for name, cert in certs.items():
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        server.daemon_threads = True
        if cert:
            ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            ctx.load_cert_chain(cert[1], cert[0])
            server.socket = ctx.wrap_socket(server.socket, server_side=True)
        servers[name] = server
        Handler.ports[name] = server.server_address[1]
    for server in servers.values():
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps({"ca": ca[1], "log": Handler.log_file, "ports": Handler.ports}), flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
