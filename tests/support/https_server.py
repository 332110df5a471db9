#!/usr/bin/env python3
"""HTTPS server for the tests of the update check.

Serves the files of --root on 127.0.0.1 at an ephemeral port, which it prints
on the first line of its standard output. Every request line is appended to
--log before the answer is sent. Two path prefixes change the answer:
  /stall/...   the request is read and never answered
  /cut/NAME    NAME is announced with its full length, but only its first half
               is sent before the connection closes
"""
import argparse
import http.server
import os
import socket
import ssl
import sys
import threading
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    log_lock = threading.Lock()

    class Handler(http.server.SimpleHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def __init__(self, *a, **kw):
            super().__init__(*a, directory=args.root, **kw)

        def setup(self):
            self.request.settimeout(30)
            self.request.do_handshake()
            super().setup()

        def log_message(self, format, *a):
            pass

        def record(self):
            with log_lock, open(args.log, "a", encoding="utf-8") as log:
                log.write(self.requestline + "\n")

        def do_GET(self):
            self.record()
            if self.path.startswith("/stall/"):
                time.sleep(60)
                return
            if self.path.startswith("/cut/"):
                name = os.path.basename(self.path[len("/cut/"):])
                with open(os.path.join(args.root, name), "rb") as f:
                    body = f.read()
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body[: len(body) // 2])
                self.wfile.flush()
                self.close_connection = True
                self.request.shutdown(socket.SHUT_RDWR)
                return
            super().do_GET()

        def do_HEAD(self):
            self.record()
            super().do_HEAD()

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True

        def handle_error(self, request, client_address):
            pass  # failed handshakes are part of the tests

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server = Server(("127.0.0.1", 0), Handler)
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
