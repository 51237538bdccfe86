"""quillon-media-netns: the private media network as root and as an ordinary user (as root: the
user nobody), who is still herself inside, holds no capabilities there and reaches socket files
outside it; where the kernel refuses her a user namespace it says so in one line, exits with 3,
and the run command's check says the lesson runs without live video."""
import os
import re
import socket
import subprocess
import sys
import tempfile

ORDINARY = 65534
REFUSED = 3
SKIPPED = 77
# Made inside: the interfaces with their IPv4 addresses, IPv6 off, who it is, its capabilities,
# a file of its own, and a line through a socket file made outside.
PROBE = r"""
ip -o -4 addr show | awk '{print "addr", $2, $4}'
ip -o link show | awk -F': ' '{print "link", $2}'
echo "ipv6-off $(cat /proc/sys/net/ipv6/conf/all/disable_ipv6)"
echo "ids $(id -u) $(id -g)"
grep -E '^Cap(Prm|Eff|Amb):' /proc/self/status | tr -d '\t' | sed 's/^/caps /'
echo made >"$1/made-inside"
python3 -c 'import socket, sys; s = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); s.sendall(b"hello")' "$1/socket"
"""


def as_ordinary(command):
    if os.geteuid() != 0:
        return command
    return ["setpriv", "--reuid=%d" % ORDINARY, "--regid=%d" % ORDINARY, "--clear-groups", *command]


def probe(netns, folder, ordinary):
    listener = socket.socket(socket.AF_UNIX)
    listener.bind(os.path.join(folder, "socket"))
    # Open to every user, as a display's socket is.
    os.chmod(os.path.join(folder, "socket"), 0o777)
    listener.listen(1)
    listener.settimeout(20)
    command = [netns, "sh", "-c", PROBE, "probe", folder]
    process = subprocess.Popen(as_ordinary(command) if ordinary else command, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    received = b""
    try:
        connection, _ = listener.accept()
        received = connection.recv(16)
        connection.close()
    except socket.timeout:
        pass
    out, err = process.communicate(timeout=20)
    listener.close()
    return process.returncode, out, err, received


def check_network(out, err, received, folder, uid, gid):
    lines = out.splitlines()
    assert sorted(l for l in lines if l.startswith("addr ")) == \
        ["addr lo 127.0.0.1/8", "addr qmedia0 127.0.0.2/32"], (out, err)
    links = sorted(re.sub(r"@.*", "", l) for l in lines if l.startswith("link "))
    assert links == ["link lo", "link qmedia0", "link qmedia1"], out
    assert "ipv6-off 1" in lines, out
    assert "ids %d %d" % (uid, gid) in lines, out
    made = os.stat(os.path.join(folder, "made-inside"))
    assert (made.st_uid, made.st_gid) == (uid, gid), (made.st_uid, made.st_gid)
    assert received == b"hello", "the socket file outside was not reached from inside: %r %s" % (received, err)


def check_root(netns, work):
    folder = os.path.join(work, "root")
    os.mkdir(folder)
    rc, out, err, received = probe(netns, folder, ordinary=False)
    assert rc == 0, (rc, err)
    check_network(out, err, received, folder, 0, 0)


def check_ordinary(netns, work):
    folder = os.path.join(work, "ordinary")
    os.mkdir(folder)
    uid, gid = os.getuid(), os.getgid()
    if os.geteuid() == 0:
        uid, gid = ORDINARY, ORDINARY
        os.chown(folder, uid, gid)
    rc, out, err, received = probe(netns, folder, ordinary=True)
    if rc == REFUSED:
        print("skipped: %s" % err.strip())
        sys.exit(SKIPPED)
    assert rc == 0, (rc, err)
    check_network(out, err, received, folder, uid, gid)
    # Nothing started inside holds a capability, not even in its own namespaces.
    for name in ("CapPrm", "CapEff", "CapAmb"):
        assert "caps %s:0000000000000000" % name in out.splitlines(), out


REFUSING = r"""
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
ready, go = os.pipe(), os.pipe()
pid = os.fork()
if pid == 0:
    if libc.unshare(0x10000000) != 0:
        sys.exit("no user namespace")
    os.write(ready[1], b"x")
    os.read(go[0], 1)
    with open("/proc/sys/user/max_user_namespaces", "w") as f:
        f.write("0")
    os.execvp(sys.argv[1], sys.argv[1:])
os.read(ready[0], 1)
for name in ("uid_map", "gid_map"):
    with open("/proc/%d/%s" % (pid, name), "w") as f:
        f.write("0 0 65535")
os.write(go[1], b"x")
_, status = os.waitpid(pid, 0)
sys.exit(os.waitstatus_to_exitcode(status))
"""


def check_refused(netns, tree):
    """A kernel that refuses user namespaces, as root: a user namespace of root's in which none
    more may be made (user.max_user_namespaces 0), the ordinary user inside it."""
    script = 'source "$1/scripts/lib/lessond.sh"; media_network "$2"'
    cases = (
        ("quillon-media-netns", [netns, "true"], r"^.*quillon-media-netns: this kernel refuses ordinary users a "
         r"user namespace \(user\.max_user_namespaces reached\)$"),
        ("the run command's check", ["bash", "-c", script, "check", tree, os.path.dirname(netns)],
         r"^No live video: this kernel refuses ordinary users a user namespace \(.*\); the lesson runs "
         r"without it\.$"),
    )
    for name, command, line in cases:
        answer = subprocess.run([sys.executable, "-c", REFUSING, *as_ordinary(command)], capture_output=True,
                                text=True, timeout=20)
        assert answer.returncode == REFUSED, (name, answer)
        assert re.match(line, answer.stderr) and answer.stderr.count("\n") == 1, (name, answer.stderr)
        assert answer.stdout == "", (name, answer.stdout)


def main():
    netns, tree = sys.argv[1:3]
    with tempfile.TemporaryDirectory(prefix="quillon-netns-") as work:
        os.chmod(work, 0o755)
        checks = [("ordinary user", lambda: check_ordinary(netns, work))]
        if os.geteuid() == 0:
            checks += [("root", lambda: check_root(netns, work)), ("refused", lambda: check_refused(netns, tree))]
        for name, check in checks:
            check()
            print("media netns: %s ok" % name)


if __name__ == "__main__":
    main()
