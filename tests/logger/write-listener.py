#!/usr/bin/python3
"""A listener that takes line-protocol writes as InfluxDB 2.x's API does, for
the paths and answers no server here gives: it answers each POST with STATUS
and keeps one JSON line a request (path, Authorization, Content-Encoding, the
points unpacked, the status) in LOG. STATUS may be 413:N, a request of more
than N points too large, or 415, gzip refused; either is 204 otherwise.
  write-listener.py PORT STATUS LOG"""
import gzip
import http.server
import json
import sys

port, rule, log = int(sys.argv[1]), sys.argv[2], sys.argv[3]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        gzipped = self.headers.get("Content-Encoding") == "gzip"
        if gzipped:
            body = gzip.decompress(body)
        points = body.decode().splitlines()
        status = int(rule.split(":")[0])
        if status == 413 and len(points) <= int(rule.split(":")[1]) or status == 415 and not gzipped:
            status = 204
        with open(log, "a", encoding="utf-8") as file:
            file.write(json.dumps({"path": self.path, "authorization": self.headers.get("Authorization"),
                                   "encoding": self.headers.get("Content-Encoding"), "points": points,
                                   "status": status}) + "\n")
        self.send_response(status)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler).serve_forever()
