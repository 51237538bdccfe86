"""Starts lessond on a free loopback port for a test and stops it again."""
import json
import os
import queue
import re
import subprocess
import threading
import urllib.parse
import urllib.request


class Lessond:
    def __init__(self, binary, data_dir, *extra):
        self.secret = "test-secret-0123456789"
        self.lines = queue.Queue()
        self.log = []
        self.proc = subprocess.Popen(
            [binary, "--data", data_dir, "--seed", "demo", "--teacher-secret", self.secret, *extra],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        first = self.proc.stdout.readline()
        m = re.match(r"lessond listening on (https?://127\.0\.0\.1:\d+)$", first.strip())
        if not m:
            self.stop()
            raise RuntimeError("unexpected first line: %r" % first)
        self.base = m.group(1)
        threading.Thread(target=self._read, daemon=True).start()
        self.wait_line(lambda line: line == "lessond ready")

    def _read(self):
        for line in self.proc.stdout:
            self.log.append(line.rstrip("\n"))
            self.lines.put(line.rstrip("\n"))

    def wait_line(self, match, timeout=60):
        while True:
            line = self.lines.get(timeout=timeout)
            if match(line):
                return line

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def request(self, method, path, body=None, headers=None, form=None):
        data = None
        headers = dict(headers or {})
        if form is not None:
            data = urllib.parse.urlencode(form).encode()
        elif body is not None:
            data = json.dumps(body).encode()
            headers["Content-Type"] = "application/json"
        req = urllib.request.Request(self.base + path, data=data, method=method, headers=headers)
        with urllib.request.urlopen(req, timeout=30) as r:
            return json.loads(r.read().decode())

    def login(self, phone="13800138000", password="demo1234"):
        answer = self.request("POST", "/id/login/pwd", form={
            "sid": "", "callback": "", "externalId": phone, "password": password, "keepLogin": "true",
            "device": "windows"})
        assert answer["code"] == 0, answer
        return answer["result"]

    def teacher(self, path, body=None):
        return self.request("POST" if body is not None else "GET", path, body=body,
                            headers={"X-Teacher-Secret": self.secret})
