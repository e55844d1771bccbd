"""A `corvelo serve` process driven as the page drives it: the secret from
its address line, commands and uploads with the cookie, and a page of its
own whose event stream stays open. Shared by the benchmarks."""
import json
import re
import socket
import subprocess
import urllib.request
from pathlib import Path


def make_media(folder, name, arguments):
    """Runs `ffmpeg ARGUMENTS FOLDER/NAME` and answers the file's bytes."""
    path = Path(folder) / name
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *arguments.split(), str(path)], check=True)
    return path.read_bytes()


class ServeSession:
    def __init__(self, program, nofile=None):
        limit = None
        if nofile:
            import resource
            limit = lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (nofile, nofile))
        self.proc = subprocess.Popen([program, "serve"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     preexec_fn=limit, text=True)
        match = re.match(r"http://127\.0\.0\.1:(\d+)/\?key=(\w+)", self.proc.stdout.readline().strip())
        self.port, self.key = int(match[1]), match[2]
        self.host = f"127.0.0.1:{self.port}"
        self.cookie = f"corvelo_key={self.key}"
        self.stream = None

    def call(self, path, body=b"{}", content_type="application/json", timeout=120):
        request = urllib.request.Request(f"http://{self.host}{path}", data=body, method="POST",
                                         headers={"Content-Type": content_type, "Cookie": self.cookie})
        with urllib.request.urlopen(request, timeout=timeout) as answer:
            return json.loads(answer.read() or b"null")

    def open_page(self):
        """A page of its own; its event stream keeps its workspace open."""
        page = self.call("/ipc/openPage")["page"]
        self.stream = socket.create_connection(("127.0.0.1", self.port))
        self.stream.sendall(f"GET /events?page={page} HTTP/1.1\r\nHost: {self.host}\r\n"
                            f"Cookie: {self.cookie}\r\n\r\n".encode())
        return page

    def stop(self):
        if self.stream:
            self.stream.close()
        self.proc.terminate()
        self.proc.wait(timeout=10)
