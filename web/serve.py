#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 with the two headers that let the page's threads share memory.

    web/serve.py [--plain] FOLDER [PORT]

PORT 0 (the default) takes a free port. The first line printed is the page's address. --plain
leaves the two headers out, as a static host that cannot send them does.
"""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    isolate = True

    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".webmanifest": "application/manifest+json"}

    def end_headers(self):
        if self.isolate:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        pass


def main():
    args = sys.argv[1:]
    if args[:1] == ["--plain"]:
        Handler.isolate = False
        args = args[1:]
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
