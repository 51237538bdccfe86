"""lessond on loopback: requests per second of a token-checked GET (wrk, several
connections), and package download throughput against nginx serving the same file,
in the same run. Prints the figures and the ratios."""
import json
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

PACKAGE_MB = int(os.environ.get("LESSOND_BENCH_PACKAGE_MB", "512"))
WRK_SECONDS = os.environ.get("LESSOND_BENCH_SECONDS", "5")
DOWNLOAD_ROUNDS = 5


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_lessond(binary, work, courseware):
    proc = subprocess.Popen([binary, "--data", os.path.join(work, "data"), "--seed", "demo", "--courseware",
                             courseware, "--threads", "16"], stdout=subprocess.PIPE, text=True)
    base = re.match(r"lessond listening on (\S+)", proc.stdout.readline()).group(1)
    for line in proc.stdout:
        if line.strip() == "lessond ready":
            break
    # Keep reading so the request log never blocks the service.
    subprocess.Popen(["cat"], stdin=proc.stdout, stdout=subprocess.DEVNULL)
    return proc, base


def start_nginx(work, root, port):
    conf = os.path.join(work, "nginx.conf")
    with open(conf, "w") as f:
        f.write("""daemon off; master_process off; worker_processes 1; pid %(w)s/nginx.pid;
error_log %(w)s/nginx-error.log;
events { worker_connections 256; }
http {
  access_log off; sendfile on; tcp_nopush on; keepalive_requests 100000;
  client_body_temp_path %(w)s/body; proxy_temp_path %(w)s/proxy; fastcgi_temp_path %(w)s/fcgi;
  uwsgi_temp_path %(w)s/uwsgi; scgi_temp_path %(w)s/scgi;
  types { application/zip zip; text/plain txt; }
  server { listen 127.0.0.1:%(p)d; root %(r)s; }
}
""" % {"w": work, "p": port, "r": root})
    proc = subprocess.Popen(["nginx", "-c", conf, "-p", work])
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return proc
        except OSError:
            time.sleep(0.05)
    raise RuntimeError("nginx did not start")


def wrk(url, headers=()):
    args = ["wrk", "-t4", "-c16", "-d" + WRK_SECONDS + "s", "--latency"]
    for h in headers:
        args += ["-H", h]
    out = subprocess.run(args + [url], capture_output=True, text=True, check=True).stdout
    rps = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    p99 = re.search(r"99%\s+(\S+)", out).group(1)
    errors = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    return rps, p99, int(errors.group(1)) if errors else 0


def download_speed(url):
    """Median bytes per second of curl fetching the whole file into /dev/null."""
    speeds = []
    for _ in range(DOWNLOAD_ROUNDS):
        out = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{speed_download} %{http_code}", url],
                             capture_output=True, text=True, check=True).stdout.split()
        assert out[1] == "200", out
        speeds.append(float(out[0]))
    return statistics.median(speeds)


def main():
    binary, courseware = sys.argv[1:3]
    work = tempfile.mkdtemp(prefix="lessond-bench-")
    procs = []
    try:
        # The sample courseware plus a large media file, so the package is big enough to time.
        big = os.path.join(work, "courseware")
        shutil.copytree(os.path.join(courseware, "mainCourse"), os.path.join(big, "mainCourse"))
        with open(os.path.join(big, "mainCourse", "sound", "lesson-video.bin"), "wb") as f:
            block = os.urandom(1 << 20)
            for _ in range(PACKAGE_MB):
                f.write(block)
        lessond, base = start_lessond(binary, work, big)
        procs.append(lessond)

        form = urllib.parse.urlencode({"sid": "", "callback": "", "externalId": "13800138000",
                                       "password": "demo1234", "keepLogin": "true", "device": "windows"}).encode()
        with urllib.request.urlopen(base + "/id/login/pwd", data=form) as r:
            user = json.loads(r.read())["result"]
        cookie = "Cookie: userId=%d; passToken=%s" % (user["userId"], user["passToken"])

        rps_auth, p99_auth, bad = wrk(base + "/api/course/server/config?device=windows", [cookie])
        assert bad == 0, "token-checked GET answered with errors"
        rps_open, p99_open, _ = wrk(base + "/quillon/hosts")

        root = os.path.join(work, "data", "packages")
        port = free_port()
        procs.append(start_nginx(work, root, port))
        rps_nginx, p99_nginx, _ = wrk("http://127.0.0.1:%d/missing.txt" % port)

        size = os.path.getsize(os.path.join(root, "1_2_4.zip"))
        ours = download_speed(base + "/quillon/courseware/file/1_2_4.zip")
        theirs = download_speed("http://127.0.0.1:%d/1_2_4.zip" % port)

        print("token-checked GET /api/course/server/config: %.0f requests/s (p99 %s), wrk 4 threads 16 connections"
              % (rps_auth, p99_auth))
        print("unauthenticated GET /quillon/hosts:          %.0f requests/s (p99 %s)" % (rps_open, p99_open))
        print("nginx 404 page (its fastest answer):         %.0f requests/s (p99 %s)" % (rps_nginx, p99_nginx))
        print("token-checked GET / nginx answer:            %.2f" % (rps_auth / rps_nginx))
        print("package download, %d MB, curl median of %d:" % (size >> 20, DOWNLOAD_ROUNDS))
        print("  lessond %.0f MB/s, nginx %.0f MB/s, ratio %.2f (goal >= 0.80)"
              % (ours / 2**20, theirs / 2**20, ours / theirs))
    finally:
        for p in reversed(procs):
            p.terminate()
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
