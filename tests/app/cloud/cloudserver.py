#!/usr/bin/env python3
"""A scripted stand-in for the classroom cloud service, for the client's tests.

Usage: cloudserver.py --port 0 [--tls CERT KEY]

Binds 127.0.0.1 and prints {"port": N} as its first line. Then it reads one
JSON command a line from stdin and answers each with one JSON line:
  {"cmd": "script", "path": P, "replies": [R, ...], "default": R}
      replies are used once each, in order; then the default (if given)
      answers every later request to P. Unscripted paths answer 200 "{}".
  {"cmd": "requests"}   every request so far: method, path, cookie,
                        contentType, body (base64), in arrival order
  {"cmd": "count"}      how many requests so far: {"count": N}
  {"cmd": "reset"}      forgets scripts and requests
A reply R: {"status": 200, "headers": [[name, value], ...],
  "body": base64 bytes, or "bodySize": N (N bytes of "x"),
  "delay": seconds before replying,
  "mode": "normal" | "closeMidway" (half the declared body, then close)
          | "noReply" (hold the connection open, say nothing)}
End of stdin ends the server.
"""

import argparse
import base64
import json
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

lock = threading.Lock()
scripts = {}
requests = []
stopping = threading.Event()


def next_reply(path):
    with lock:
        script = scripts.get(path)
        if script is None:
            return {"status": 200, "body": base64.b64encode(b"{}").decode()}
        if script["replies"]:
            return script["replies"].pop(0)
        if script.get("default") is not None:
            return script["default"]
        return {"status": 200, "body": base64.b64encode(b"{}").decode()}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Small replies on a kept-alive connection would otherwise wait for the
    # client's delayed acknowledgement.
    disable_nagle_algorithm = True

    def log_message(self, format, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length > 0 and hasattr(socket, "TCP_QUICKACK"):
            # A client that sends the body after the headers waits for their
            # acknowledgement first.
            try:
                self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)
            except OSError:
                pass
        body = self.rfile.read(length) if length > 0 else b""
        if len(body) < length:
            # The client went away in the middle of its request: as a real
            # service would, take none of it.
            self.close_connection = True
            return
        with lock:
            requests.append({
                "method": self.command,
                "path": self.path,
                "cookie": self.headers.get("Cookie"),
                "contentType": self.headers.get("Content-Type"),
                "body": base64.b64encode(body).decode(),
            })
        reply = next_reply(self.path)
        delay = float(reply.get("delay", 0))
        if delay > 0:
            stopping.wait(delay)
        mode = reply.get("mode", "normal")
        if mode == "noReply":
            stopping.wait(120)
            self.close_connection = True
            return
        if "bodySize" in reply:
            data = b"x" * int(reply["bodySize"])
        else:
            data = base64.b64decode(reply.get("body", ""))
        self.send_response(int(reply.get("status", 200)))
        for name, value in reply.get("headers", []):
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            if mode == "closeMidway":
                self.wfile.write(data[: len(data) // 2])
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            self.wfile.write(data)
        except OSError:
            self.close_connection = True

    do_GET = handle_any
    do_POST = handle_any
    do_PUT = handle_any
    do_DELETE = handle_any


class Server(ThreadingHTTPServer):
    daemon_threads = True
    tls_context = None

    def finish_request(self, request, client_address):
        # The handshake runs in the connection's own thread, so that a client
        # refusing the certificate holds up no other.
        if self.tls_context is not None:
            try:
                request = self.tls_context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        self.RequestHandlerClass(request, client_address, self)

    def handle_error(self, request, client_address):
        pass


def answer(message):
    sys.stdout.write(json.dumps(message) + "\n")
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    options = parser.parse_args()

    server = Server(("127.0.0.1", options.port), Handler)
    if options.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.tls[0], options.tls[1])
        server.tls_context = context
    threading.Thread(target=server.serve_forever, daemon=True).start()
    answer({"port": server.server_address[1]})

    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            command = json.loads(line)
            name = command.get("cmd")
            if name == "script":
                with lock:
                    scripts[command["path"]] = {
                        "replies": list(command.get("replies", [])),
                        "default": command.get("default"),
                    }
                answer({"ok": True})
            elif name == "requests":
                with lock:
                    answer({"ok": True, "requests": list(requests)})
            elif name == "count":
                with lock:
                    answer({"ok": True, "count": len(requests)})
            elif name == "reset":
                with lock:
                    scripts.clear()
                    requests.clear()
                answer({"ok": True})
            else:
                answer({"ok": False, "error": "unknown command"})
        except (ValueError, KeyError, TypeError) as error:
            answer({"ok": False, "error": str(error)})
    stopping.set()
    server.shutdown()


if __name__ == "__main__":
    main()
