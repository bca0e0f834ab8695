#!/usr/bin/env python3
"""web/serve.py on its own: a bad path is answered, an idle connection is
closed after the timeout, and the connections served at once are bounded."""
import os
import re
import socket
import subprocess
import sys
import tempfile
import time
import unittest

SERVE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web", "serve.py")


class ServeTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        with open(os.path.join(self.folder.name, "index.html"), "w") as f:
            f.write("<p>page</p>")
        self.server = subprocess.Popen([sys.executable, SERVE, self.folder.name, "0", "--timeout", "1"],
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.server.stdout.readline()
        self.port = int(re.search(r":(\d+)/", line).group(1))

    def tearDown(self):
        self.server.kill()
        self.server.wait()
        self.server.stdout.close()
        self.server.stderr.close()
        self.folder.cleanup()

    def ask(self, path):
        with socket.create_connection(("127.0.0.1", self.port), timeout=5) as s:
            s.sendall(f"GET {path} HTTP/1.0\r\n\r\n".encode())
            answer = b""
            while chunk := s.recv(65536):
                answer += chunk
        return int(answer.split(b" ", 2)[1]), answer

    def test_bad_paths_are_answered(self):
        for path in ["/index.html%00.png", "/%00", "/../../etc/passwd%00"]:
            status, _ = self.ask(path)
            self.assertIn(status, (400, 404), path)
        status, answer = self.ask("/index.html")
        self.assertEqual(status, 200)
        self.assertIn(b"<p>page</p>", answer)

    def test_idle_connections_are_closed_and_threads_bounded(self):
        idle = socket.create_connection(("127.0.0.1", self.port), timeout=5)
        idle.sendall(b"GET / HTTP/1.1\r\n")  # half a request
        self.assertEqual(idle.recv(100), b"", "the idle connection is closed")
        idle.close()
        held = [socket.create_connection(("127.0.0.1", self.port), timeout=5) for _ in range(40)]
        time.sleep(0.5)
        with open(f"/proc/{self.server.pid}/status") as f:
            threads = int(re.search(r"Threads:\s+(\d+)", f.read()).group(1))
        self.assertLessEqual(threads, 36)
        # The page is still served once the held connections time out.
        status, _ = self.ask("/index.html")
        self.assertEqual(status, 200)
        for s in held:
            s.close()


if __name__ == "__main__":
    unittest.main()
