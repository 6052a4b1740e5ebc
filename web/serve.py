#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 with the two headers that let the page's threads share memory.

    web/serve.py [--plain] [--cache-forever] [--log] FOLDER [PORT]

PORT 0 (the default) takes a free port. The first line printed is the page's address. --plain
leaves the two headers out, as a static host that cannot send them does. --cache-forever lets
browsers keep every file for a year without asking again, as some hosts do. --log prints the path
of every request, a line each.
"""
import functools
import http.server
import sys
import threading


class Handler(http.server.SimpleHTTPRequestHandler):
    isolate = True
    cache = "no-cache"
    log = False
    said = threading.Lock()

    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".webmanifest": "application/manifest+json", ".ico": "image/x-icon"}

    def end_headers(self):
        if self.isolate:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", self.cache)
        super().end_headers()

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
