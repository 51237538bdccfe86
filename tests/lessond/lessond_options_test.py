"""lessond's command line: --help names every option the guide documents, a bad command
line is refused with a message naming what is wrong, and every option is taken."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lessond_run import Lessond  # noqa: E402


def run(binary, args, cwd):
    # A command line taken by mistake would start serving; the timeout ends that.
    return subprocess.run([binary, *args], cwd=cwd, capture_output=True, text=True, timeout=20)


def documented_options(readme):
    """The options of the guide's option table."""
    names = set()
    with open(readme, encoding="utf-8") as f:
        for line in f:
            if line.startswith("| `--"):
                first_cell = line.split("|")[1]
                names.update(re.findall(r"--[a-z][a-z-]*", first_cell))
    return names


def check_help(binary, readme, work):
    answer = run(binary, ["--help"], work)
    assert answer.returncode == 0, answer
    assert answer.stderr == "", answer.stderr
    assert run(binary, ["-h"], work).stdout == answer.stdout
    # Each option on a line of its own: "  --name [VALUE]   what it means".
    listed = {}
    for line in answer.stdout.splitlines():
        m = re.match(r"^  (?:-h, )?(--[a-z-]+)(?: (\S+))?\s{2,}(\S.*)$", line)
        if m:
            listed[m.group(1)] = m.group(3)
    documented = documented_options(readme)
    assert len(documented) >= 20, documented
    missing = documented - set(listed)
    assert not missing, "not in --help: %s\n%s" % (sorted(missing), answer.stdout)
    undocumented = set(listed) - documented - {"--help"}
    assert not undocumented, "not in README.md: %s" % sorted(undocumented)
    assert not os.listdir(work), os.listdir(work)


BAD = [
    (["--no-such-option"], "unknown option --no-such-option"),
    (["-p", "8600"], "unknown option -p"),
    # A unique beginning of a name is no option.
    (["--por", "8600"], "unknown option --por"),
    (["--port"], "--port needs a value"),
    (["--port", "0", "--seed"], "--seed needs a value"),
    (["--media-server=yes"], "--media-server takes no value"),
    (["--port", "65536"], "bad value for --port: 65536"),
    (["--port", "-1"], "bad value for --port: -1"),
    (["--port", "80x"], "bad value for --port: 80x"),
    (["--port=", "--seed", "demo"], "bad value for --port: "),
    (["--seed", "everyone"], "bad value for --seed: everyone"),
    (["--threads", "1"], "bad value for --threads: 1"),
    (["--threads", "513"], "bad value for --threads: 513"),
    (["--disconnect-ms", "0"], "bad value for --disconnect-ms: 0"),
    (["--code-interval-ms", "soon"], "bad value for --code-interval-ms: soon"),
    (["--demo-phone", "23800138000"], "bad value for --demo-phone: 23800138000"),
    (["--demo-password", "short"], "bad value for --demo-password: short"),
    (["--teacher-account", ""], "bad value for --teacher-account: "),
    (["--teacher-secret", "1234567"], "bad value for --teacher-secret: 1234567"),
    (["--client-version", "2.1/../x"], "bad value for --client-version: 2.1/../x"),
    (["--installer", "/no/such/installer"], "bad value for --installer: /no/such/installer"),
    (["--seed", "demo", "demo"], "unexpected argument demo"),
    (["--cert", "cert.pem"], "--cert and --key go together"),
    (["--media-turn", "turn:turn.school.example"],
     "--media-stun, --media-turn and --media-relay-only need --media-server"),
    (["--media-server", "--media-turn", "turn:turn.school.example"],
     "--media-turn and --media-turn-secret-file go together"),
    (["--media-server", "--media-relay-only"], "--media-relay-only needs a --media-turn server"),
    (["--media-server", "--media-stun", "turn:turn.school.example"],
     "bad value for --media-stun: turn:turn.school.example"),
    (["--media-server", "--media-turn", "turn:turn.school.example,turns:turn.school.example"],
     "bad value for --media-turn: turn:turn.school.example,turns:turn.school.example"),
    (["--media-turn-secret-file", "/no/such/secret"], "bad value for --media-turn-secret-file: /no/such/secret"),
]


def check_refusals(binary, work):
    for args, message in BAD:
        answer = run(binary, args, work)
        assert answer.returncode == 2, (args, answer)
        assert answer.stderr.splitlines()[0] == "lessond: " + message, (args, answer.stderr)
        assert "listening" not in answer.stdout, (args, answer.stdout)
    # Refused before anything is made.
    assert not os.listdir(work), os.listdir(work)


def check_every_option(binary, courseware, work):
    installer = os.path.join(work, "installer.bin")
    with open(installer, "wb") as f:
        f.write(b"installer bytes")
    db = os.path.join(work, "elsewhere.db")
    service = Lessond(binary, os.path.join(work, "data"),
                      "--db", db, "--bind", "127.0.0.1", "--port=0", "--courseware", courseware,
                      "--public-url", "http://clients.invalid:1",
                      "--demo-phone", "13900000009", "--demo-password", "pass-word9",
                      "--teacher-account", "mr-lee", "--teacher-password", "lee-pass9",
                      "--client-version", "3.0.1.7", "--installer", installer,
                      "--code-interval-ms", "0", "--code-lifetime-ms", "1000", "--disconnect-ms", "2500",
                      "--threads", "4")
    try:
        assert "lessond clients use http://clients.invalid:1" in service.log, service.log
        assert "lessond demo account phone=13900000009 password=pass-word9" in service.log, service.log
        assert "lessond demo teacher account=mr-lee password=lee-pass9" in service.log, service.log
        assert os.path.isfile(db) and not os.path.exists(os.path.join(work, "data", "lessond.db"))
        version = service.request("GET", "/quillon/file/latest_version?role=student")["result"]
        assert version["version"] == "3.0.1.7", version
        path = urllib.parse.urlsplit(version["downloadUrl"]).path
        assert version["downloadUrl"].startswith("http://clients.invalid:1/"), version
        with urllib.request.urlopen(service.base + path, timeout=30) as r:
            assert r.read() == b"installer bytes"
        user = service.login("13900000009", "pass-word9")
        assert user["nickName"] == "Mia", user
    finally:
        service.stop()


def main():
    binary, readme, courseware = sys.argv[1:4]
    work = tempfile.mkdtemp(prefix="lessond-options-")
    try:
        for name, check in (("help", lambda w: check_help(binary, readme, w)),
                            ("refusals", lambda w: check_refusals(binary, w)),
                            ("every option", lambda w: check_every_option(binary, courseware, w))):
            folder = os.path.join(work, name.replace(" ", "-"))
            os.mkdir(folder)
            check(folder)
            print("lessond options: %s ok" % name)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
