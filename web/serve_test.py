#!/usr/bin/env python3
"""serve.py against a real client: gzip where it is taken and only there, byte ranges as they lie
in the file, and the standard server's answers for what is not a file.

    python3 web/serve_test.py
"""
import gzip
import http.client
import pathlib
import subprocess
import sys
import tempfile
import unittest

SERVE = pathlib.Path(__file__).resolve().parent / "serve.py"


class ServeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        root = pathlib.Path(cls.folder.name)
        cls.script = b"".join(b"const line%d = 'the same words again';\n" % i for i in range(2000))
        cls.table = bytes(range(256)) * 40
        (root / "index.html").write_bytes(b"<!doctype html><p>page</p>\n" * 50)
        (root / "game.js").write_bytes(cls.script)
        (root / "table.bin").write_bytes(cls.table)
        (root / "empty.js").write_bytes(b"")
        (root / "sub").mkdir()
        cls.server = subprocess.Popen([sys.executable, str(SERVE), str(root)], stdout=subprocess.PIPE, text=True)
        address = cls.server.stdout.readline().strip()
        cls.port = int(address.rsplit(":", 1)[1].rstrip("/"))

    @classmethod
    def tearDownClass(cls):
        cls.server.kill()
        cls.server.wait()
        cls.folder.cleanup()

    def ask(self, path, method="GET", **headers):
        connection = http.client.HTTPConnection("127.0.0.1", self.port)
        connection.request(method, path, headers=headers)
        response = connection.getresponse()
        body = response.read()
        connection.close()
        return response, body

    def test_gzip_only_where_taken(self):
        cases = [  # Accept-Encoding, gzipped
            ("gzip, deflate, br", True), ("br;q=1.0, gzip;q=0.8", True), ("*", True), ("gzip;q=0", False),
            ("identity", False), ("deflate, GZIP", True), ("gzip; q=0.0", False), (None, False)]
        for accept, packed in cases:
            with self.subTest(accept=accept):
                headers = {"Accept-Encoding": accept} if accept is not None else {}
                response, body = self.ask("/game.js", **headers)
                self.assertEqual(response.status, 200)
                self.assertEqual(response.getheader("Content-Length"), str(len(body)))
                self.assertEqual(response.getheader("Vary"), "Accept-Encoding")
                self.assertEqual(response.getheader("Content-Type"), "text/javascript")
                self.assertEqual(response.getheader("Cross-Origin-Embedder-Policy"), "require-corp")
                if packed:
                    self.assertEqual(response.getheader("Content-Encoding"), "gzip")
                    self.assertEqual(gzip.decompress(body), self.script)
                    self.assertLess(len(body), len(self.script) / 4)
                else:
                    self.assertIsNone(response.getheader("Content-Encoding"))
                    self.assertEqual(body, self.script)

    def test_a_changed_file_is_sent_as_it_now_is(self):
        path = pathlib.Path(self.folder.name) / "changing.js"
        for version in (b"let a = 1;\n" * 300, b"let b = 2;\n" * 301):
            path.write_bytes(version)
            response, body = self.ask("/changing.js", **{"Accept-Encoding": "gzip"})
            self.assertEqual(gzip.decompress(body), version)

    def test_the_page_and_what_is_not_compressed(self):
        response, body = self.ask("/", **{"Accept-Encoding": "gzip"})
        self.assertEqual((response.status, response.getheader("Content-Encoding")), (200, "gzip"))
        self.assertTrue(gzip.decompress(body).startswith(b"<!doctype html>"))
        response, body = self.ask("/table.bin", **{"Accept-Encoding": "gzip"})
        self.assertIsNone(response.getheader("Content-Encoding"))
        self.assertEqual(body, self.table)
        self.assertEqual(response.getheader("Accept-Ranges"), "bytes")
        response, body = self.ask("/game.js", "HEAD", **{"Accept-Encoding": "gzip"})
        self.assertEqual(body, b"")
        self.assertEqual(int(response.getheader("Content-Length")), len(gzip.compress(self.script, 9, mtime=0)))
        self.assertEqual(self.ask("/missing.js")[0].status, 404)
        self.assertEqual(self.ask("/sub")[0].status, 301)

    def test_ranges(self):
        size = len(self.table)
        cases = [  # Range, status, first, last (inclusive)
            ("bytes=0-99", 206, 0, 99), ("bytes=1000-", 206, 1000, size - 1), ("bytes=-300", 206, size - 300, size - 1),
            ("bytes=-99999", 206, 0, size - 1), ("bytes=10000-99999", 206, 10000, size - 1),
            ("bytes=5-5", 206, 5, 5), (f"bytes={size}-", 416, None, None), ("bytes=-0", 416, None, None),
            ("bytes=9-3", 200, 0, size - 1), ("bytes=0-1,5-9", 200, 0, size - 1), ("items=0-9", 200, 0, size - 1),
            ("bytes=x-", 200, 0, size - 1)]
        for header, status, first, last in cases:
            with self.subTest(range=header):
                # A range is served as the file holds it, even to a browser that takes gzip.
                response, body = self.ask("/table.bin", Range=header, **{"Accept-Encoding": "gzip"})
                self.assertEqual(response.status, status)
                if status == 416:
                    self.assertEqual(response.getheader("Content-Range"), f"bytes */{size}")
                    continue
                self.assertEqual(body, self.table[first:last + 1])
                self.assertEqual(response.getheader("Content-Length"), str(last - first + 1))
                if status == 206:
                    self.assertEqual(response.getheader("Content-Range"), f"bytes {first}-{last}/{size}")
        response, body = self.ask("/game.js", Range="bytes=6-10", **{"Accept-Encoding": "gzip"})
        self.assertEqual((response.status, body, response.getheader("Content-Encoding")), (206, self.script[6:11], None))
        response, body = self.ask("/table.bin", Range="bytes=0-9", **{"If-Range": '"other"'})
        self.assertEqual((response.status, body), (200, self.table))
        self.assertEqual(self.ask("/empty.js", Range="bytes=0-")[0].status, 416)


if __name__ == "__main__":
    unittest.main()
