#!/usr/bin/env python3
"""A scripted HTTP server on 127.0.0.1 for the network tests (standard library only).

Started by FakeHttpServer (FakeHttpServer.h) with a folder of its own:
  FOLDER/routes.json   the route table, read again whenever the file is replaced;
  FOLDER/requests.log  every request received, appended before its reply is sent;
  FOLDER/port          the port listened on, written once the server accepts connections.

routes.json: {"routes": [{"method": "GET", "path": "/x", "queryContains": [["q", "text"]],
                          "responses": [RESPONSE, ...]}]}
The first route whose method and path equal the request's and whose every listed query
parameter contains its text answers; its responses are served in turn, the last one again and
again. RESPONSE: {"status": 200, "headers": [["Name", "value"]], "bodyHex": "...",
"repeat": 1, "drop": false, "truncateAt": -1, "delayMs": 0}: the body is sent `repeat` times in a
row; "drop" closes the connection without a reply; "truncateAt" announces the whole length but
closes 300 ms after that many bytes. A request that no route matches gets 404.

requests.log holds one record per request, each a list of fields "TAG LENGTH\\n" + bytes + "\\n",
or "TAG LENGTH1 LENGTH2\\n" + bytes1 + bytes2 + "\\n" for a pair:
method, path (as sent), query (as sent), param (name, value decoded), header (name, value,
in the order received), body, time (milliseconds on the monotonic clock when the request had
arrived whole, in decimal); then "end 0\\n\\n".

The server ends when its parent process goes (it checks every 200 ms), or on SIGTERM.
"""

import argparse
import json
import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class RouteTable:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        self.key = None
        self.routes = []
        self.turns = []

    def _reload(self):
        try:
            info = os.stat(self.path)
        except FileNotFoundError:
            self.key, self.routes, self.turns = None, [], []
            return
        key = (info.st_ino, info.st_mtime_ns, info.st_size)
        if key == self.key:
            return
        with open(self.path, "rb") as file:
            table = json.loads(file.read().decode("utf-8"))
        self.key = key
        self.routes = table.get("routes", [])
        self.turns = [0] * len(self.routes)

    def answer(self, method, path, params):
        with self.lock:
            self._reload()
            for index, route in enumerate(self.routes):
                if route.get("method") != method or route.get("path") != path:
                    continue
                if any(needle not in params.get(name, "") for name, needle in route.get("queryContains", [])):
                    continue
                responses = route.get("responses") or [{"status": 200}]
                turn = self.turns[index]
                self.turns[index] = turn + 1
                return responses[min(turn, len(responses) - 1)]
        return {"status": 404, "bodyHex": b'{"error": "no route"}'.hex()}


class RequestLog:
    def __init__(self, path):
        self.lock = threading.Lock()
        self.descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)

    @staticmethod
    def field(tag, value):
        return tag.encode() + b" %d\n" % len(value) + value + b"\n"

    @staticmethod
    def pair(tag, first, second):
        return tag.encode() + b" %d %d\n" % (len(first), len(second)) + first + second + b"\n"

    def append(self, method, target, params, headers, body):
        received = b"%.3f" % (time.monotonic() * 1000.0)
        split = urllib.parse.urlsplit(target)
        record = self.field("method", method.encode())
        record += self.field("path", split.path.encode())
        record += self.field("query", split.query.encode())
        for name, value in params:
            record += self.pair("param", name.encode(), value.encode())
        for name, value in headers:
            record += self.pair("header", name.encode("latin-1"), value.encode("latin-1"))
        record += self.field("body", body)
        record += self.field("time", received)
        record += b"end 0\n\n"
        with self.lock:
            os.write(self.descriptor, record)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_request(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        query = urllib.parse.urlsplit(self.path).query
        params = urllib.parse.parse_qsl(query, keep_blank_values=True)
        self.server.log.append(self.command, self.path, params, self.headers.items(), body)

        response = self.server.routes.answer(self.command, urllib.parse.urlsplit(self.path).path, dict(params))
        time.sleep(response.get("delayMs", 0) / 1000.0)

        if response.get("drop"):
            self.close_connection = True
            return

        payload = bytes.fromhex(response.get("bodyHex", "")) * int(response.get("repeat", 1))
        self.send_response(int(response.get("status", 200)))
        for name, value in response.get("headers", []):
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()

        truncate_at = int(response.get("truncateAt", -1))
        if truncate_at >= 0:
            # The client has the first bytes in hand well before the connection goes.
            self.wfile.write(payload[:truncate_at])
            self.wfile.flush()
            time.sleep(0.3)
            self.close_connection = True
            return

        self.wfile.write(payload)

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = handle_request


def watch_parent(parent):
    while True:
        time.sleep(0.2)
        if os.getppid() != parent:
            os._exit(0)


def main():
    arguments = argparse.ArgumentParser()
    arguments.add_argument("--folder", required=True)
    arguments.add_argument("--parent-pid", type=int, required=True)
    options = arguments.parse_args()

    threading.Thread(target=watch_parent, args=(options.parent_pid,), daemon=True).start()

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.routes = RouteTable(os.path.join(options.folder, "routes.json"))
    server.log = RequestLog(os.path.join(options.folder, "requests.log"))

    port_file = os.path.join(options.folder, "port")
    with open(port_file + ".tmp", "w") as file:
        file.write(str(server.server_address[1]))
    os.rename(port_file + ".tmp", port_file)

    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
