#!/usr/bin/env python3
"""Serves the built page from one folder on 127.0.0.1 with Python's own
http.server, every answer with a Content-Security-Policy that lets the page
load only its own files (and compile its WebAssembly). A path that names no
file of the folder (a NUL byte in it, say) is answered 400; a connection
that sends nothing for the timeout is closed; at most a bounded number of
connections are served at once, the others wait to be accepted."""
import functools
import http.server
import sys
import threading
import urllib.parse

POLICY = ("default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'; "
          "style-src 'self'; img-src 'self' blob:; base-uri 'none'; form-action 'none'; "
          "frame-ancestors 'none'")
MOST_CONNECTIONS = 32
TIMEOUT_SECONDS = 10


class PageHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def end_headers(self):
        self.send_header("Content-Security-Policy", POLICY)
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def send_head(self):
        # A NUL byte cannot be in a file name: the file system would raise.
        if "\0" in urllib.parse.unquote(self.path):
            self.send_error(400, "Bad path")
            return None
        try:
            return super().send_head()
        except (ValueError, OSError):
            self.send_error(404, "File not found")
            return None

    def log_message(self, format, *args):
        if "-v" in sys.argv:
            super().log_message(format, *args)


class BoundedServer(http.server.ThreadingHTTPServer):
    """One thread per connection, at most MOST_CONNECTIONS at once."""
    daemon_threads = True
    request_queue_size = 128  # connections waiting for a slot

    def __init__(self, *args, **kwargs):
        self.slots = threading.BoundedSemaphore(MOST_CONNECTIONS)
        super().__init__(*args, **kwargs)

    def process_request(self, request, client_address):
        self.slots.acquire()
        try:
            super().process_request(request, client_address)
        except Exception:
            self.slots.release()
            raise

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.slots.release()


def main():
    args = [a for a in sys.argv[1:] if a != "-v"]
    timeout = TIMEOUT_SECONDS
    if len(args) == 4 and args[2] == "--timeout":
        timeout = float(args[3])
        args = args[:2]
    if len(args) != 2:
        sys.exit("usage: serve.py FOLDER PORT [--timeout SECONDS] [-v]")
    folder, port = args[0], int(args[1])
    handler = functools.partial(type("TimedHandler", (PageHandler,), {"timeout": timeout}), directory=folder)
    with BoundedServer(("127.0.0.1", port), handler) as server:
        print(f"Pixmoor's page: http://127.0.0.1:{server.server_address[1]}/", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
