#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 with the two headers that let the page's threads share memory.

    web/serve.py [--plain] [--cache-forever] [--log] FOLDER [PORT]

PORT 0 (the default) takes a free port. The first line printed is the page's address. --plain
leaves the two headers out, as a static host that cannot send them does. --cache-forever lets
browsers keep every file for a year without asking again, as some hosts do. --log prints the path
of every request, a line each.

A browser that takes gzip gets the page's text and programs gzipped (made once a file version);
a request for a byte range gets those bytes as they lie in the file, read from it in place.
"""
import email.utils
import functools
import gzip
import http.server
import os
import re
import sys
import threading

# What gains from gzip: text and programs; the icons are compressed already.
COMPRESSED = (".html", ".js", ".css", ".wasm", ".data", ".json", ".webmanifest", ".ico", ".svg", ".txt")
LARGEST_COMPRESSED = 32 << 20  # larger files go as they are, and may be read a range at a time
BLOCK = 1 << 16


def wants_gzip(accept_encoding):
    """Whether an Accept-Encoding header takes gzip (a q of 0 refuses it)."""
    for part in (accept_encoding or "").split(","):
        name, _, params = part.strip().partition(";")
        if name.strip().lower() in ("gzip", "*"):
            q = re.search(r"q\s*=\s*([0-9.]+)", params)
            return q is None or float(q.group(1)) > 0
    return False


def byte_range(header, size):
    """The one range a Range header asks of `size` bytes: (first, last), "unsatisfiable", or None
    to send the whole file (no header, a unit other than bytes, several ranges, or nonsense)."""
    if header is None:
        return None
    match = re.fullmatch(r"\s*bytes\s*=\s*(\d*)\s*-\s*(\d*)\s*", header)
    if match is None or match.group(1) == match.group(2) == "":
        return None
    first, last = match.groups()
    if last != "" and first != "" and int(last) < int(first):
        return None  # an invalid range is ignored
    if size == 0:
        return "unsatisfiable"
    if first == "":  # the last N bytes
        count = int(last)
        if count == 0:
            return "unsatisfiable"
        return max(size - count, 0), size - 1
    first = int(first)
    if first >= size:
        return "unsatisfiable"
    return first, size - 1 if last == "" else min(int(last), size - 1)


class Handler(http.server.SimpleHTTPRequestHandler):
    isolate = True
    cache = "no-cache"
    log = False
    said = threading.Lock()
    packed = {}  # (path, mtime, size) -> gzipped bytes
    packing = threading.Lock()

    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".webmanifest": "application/manifest+json", ".ico": "image/x-icon"}

    def end_headers(self):
        if self.isolate:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", self.cache)
        super().end_headers()

    def do_GET(self):
        self.serve(body=True)

    def do_HEAD(self):
        self.serve(body=False)

    def serve(self, body):
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split("?")[0].split("#")[0].endswith("/"):
            path = os.path.join(path, "index.html")
        if not os.path.isfile(path):
            # Folders without a slash, listings and missing files as the standard server does.
            reply = self.send_head()
            if reply is not None:
                try:
                    if body:
                        self.copyfile(reply, self.wfile)
                finally:
                    reply.close()
            return
        try:
            f = open(path, "rb")
        except OSError:
            self.send_error(404, "File not found")
            return
        with f:
            stat = os.fstat(f.fileno())
            size = stat.st_size
            kind = self.guess_type(path)
            modified = email.utils.formatdate(stat.st_mtime, usegmt=True)
            compressible = path.endswith(COMPRESSED) and size <= LARGEST_COMPRESSED
            wanted = byte_range(self.headers.get("Range"), size)
            if self.headers.get("If-Range") is not None:
                wanted = None  # no validator to compare it with: the whole file is always right
            if wanted == "unsatisfiable":
                self.send_response(416)
                self.send_header("Content-Range", f"bytes */{size}")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if wanted is None and compressible and wants_gzip(self.headers.get("Accept-Encoding")):
                data = self.gzipped(path, stat, f)
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Encoding", "gzip")
                self.send_header("Content-Length", str(len(data)))
                self.send_header("Last-Modified", modified)
                self.send_header("Vary", "Accept-Encoding")
                self.end_headers()
                if body:
                    self.wfile.write(data)
                return
            first, last = wanted if wanted is not None else (0, size - 1)
            self.send_response(206 if wanted is not None else 200)
            self.send_header("Content-Type", kind)
            self.send_header("Accept-Ranges", "bytes")
            if wanted is not None:
                self.send_header("Content-Range", f"bytes {first}-{last}/{size}")
            self.send_header("Content-Length", str(last - first + 1))
            self.send_header("Last-Modified", modified)
            if compressible:
                self.send_header("Vary", "Accept-Encoding")
            self.end_headers()
            if not body:
                return
            f.seek(first)
            left = last - first + 1
            while left > 0:
                block = f.read(min(BLOCK, left))
                if not block:
                    break
                self.wfile.write(block)
                left -= len(block)

    def gzipped(self, path, stat, f):
        key = (path, stat.st_mtime_ns, stat.st_size)
        with Handler.packing:
            data = Handler.packed.get(key)
            if data is None:
                # mtime 0: the same file gives the same bytes.
                data = gzip.compress(f.read(), compresslevel=9, mtime=0)
                # On the class: a handler lives for one request.
                for old in [k for k in Handler.packed if k[0] == path]:
                    del Handler.packed[old]
                Handler.packed[key] = data
        return data

    def log_request(self, code="-", size="-"):
        if self.log:
            with self.said:  # the server's threads write whole lines
                sys.stdout.write(f"{self.command} {self.path.split('?')[0]} {code}\n")
                sys.stdout.flush()

    def log_message(self, format, *args):
        pass


def main():
    args = sys.argv[1:]
    while args[:1] in (["--plain"], ["--cache-forever"], ["--log"]):
        flag = args.pop(0)
        if flag == "--plain":
            Handler.isolate = False
        elif flag == "--cache-forever":
            Handler.cache = "max-age=31536000"
        else:
            Handler.log = True
    if len(args) not in (1, 2):
        sys.exit(__doc__)
    port = int(args[1]) if len(args) == 2 else 0
    handler = functools.partial(Handler, directory=args[0])
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
