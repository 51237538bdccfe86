"""Runs the sample courseware page in headless Chromium against lessond, with a
stand-in for the client's bridge, through a whole scripted lesson."""
import http.server
import json
import os
import shutil
import sys
import tempfile
import threading
import time
import subprocess

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lessond_run import Lessond  # noqa: E402

# The stand-in for the client bridge: every page call goes to the test's native side,
# which answers the way the client does (one event of the same name, or nothing).
STANDIN = r"""
(function () {
  const native = new URLSearchParams(location.search).get("native");
  const listeners = {};
  const emit = (name, success, value) => (listeners[name] || []).forEach(h => h({ success, value }));
  const post = (path, body) => fetch(native + path, { method: "POST", body: JSON.stringify(body) }).then(r => r.json());
  // Calls reach the native side one after the other, in the order the page made them.
  let chain = Promise.resolve();
  window.QuillonClient = {
    invokeMethod(name, ...args) {
      chain = chain.then(() => post("/call", { name, args }))
                   .then(a => { if (a.event) { emit(a.event, a.success, a.value); } });
    },
    addEventListener(name, handler) { (listeners[name] = listeners[name] || []).push(handler); },
  };
  setInterval(() => {
    const text = id => (document.getElementById(id) || {}).innerText || "";
    post("/report", { feed: text("feed"), roster: text("roster"), trophies: text("myTrophies"),
                      online: document.querySelectorAll("#roster li.on").length,
                      ended: !document.getElementById("ended").classList.contains("hidden"),
                      help: !document.getElementById("helpCard").classList.contains("hidden") })
      .then(a => {
        if (a.sendSingle) { emit("SendSingleMsg", true, a.sendSingle); }
        if (a.click) { document.getElementById(a.click).click(); }
      });
  }, 300);
})();
"""


class Native:
    """What the client would do for the page: the bridge's service calls."""

    def __init__(self, service, user, start):
        self.service = service
        self.user = user
        self.start = start
        self.calls = []
        self.report = {}
        self.class_info = None
        self.send_single = None
        self.click = None
        self.lock = threading.Lock()

    def cookies(self):
        return {"Cookie": "userId=%d; passToken=%s" % (self.user["userId"], self.user["passToken"])}

    def answer(self, name, args):
        with self.lock:
            self.calls.append((name, args, time.time()))
        if name == "GetClientInfo":
            info = {"difftime": 0, "domain": self.service.base, "passToken": self.user["passToken"],
                    "serviceToken": self.user["serviceToken"]}
            return {"event": name, "success": True, "value": json.dumps(info, indent=3, sort_keys=True)}
        if name == "GetClassInfo":
            r = self.service.request("GET", "/client/classroom/token?classStartTime=%d&device=windows" % self.start,
                                     headers=self.cookies())
            self.class_info = r.get("result")
            return {"event": name, "success": r["code"] == 0, "value": json.dumps(r.get("result", {}))}
        if name in ("GetClassState", "UpdateClassState"):
            if not self.class_info:
                return {"event": name, "success": False, "value": "{}"}
            r = self.service.request(
                "GET", "/client/classroom/status?classroomId=%s&classStartTime=%d&device=windows"
                % (self.class_info["classroomId"], self.start), headers=self.cookies())
            return {"event": name, "success": r["code"] == 0, "value": json.dumps(r.get("result", {}))}
        return {}

    def names(self):
        with self.lock:
            return [c[0] for c in self.calls]


def make_handler(native):
    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_POST(self):
            body = json.loads(self.rfile.read(int(self.headers["Content-Length"])) or b"{}")
            if self.path == "/call":
                out = native.answer(body["name"], body["args"])
            else:
                native.report = body
                out = {"sendSingle": native.send_single, "click": native.click}
                native.send_single = None
                native.click = None
            data = json.dumps(out).encode()
            self.send_response(200)
            self.send_header("Access-Control-Allow-Origin", "*")
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

    return Handler


def wait_for(what, check, timeout=45):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if check():
            return
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def main():
    lessond_bin, courseware, chromium = sys.argv[1:4]
    work = tempfile.mkdtemp(prefix="lessond-page-")
    service = Lessond(lessond_bin, os.path.join(work, "data"), "--courseware", courseware)
    server = None
    browser = None
    try:
        user = service.login()
        phases = service.request("GET", "/api/course/info/list?device=windows",
                                 headers={"Cookie": "userId=%d; passToken=%s" % (user["userId"], user["passToken"])})
        now = time.time() * 1000
        running = [l for p in phases["result"]["course_list"] for l in p["course_list"]
                   if l["class_start_time"] and l["class_start_time"] <= now <= l["class_end_time"]]
        assert len(running) == 1, running
        native = Native(service, user, running[0]["class_start_time"])

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(native))
        threading.Thread(target=server.serve_forever, daemon=True).start()

        # The page as the client loads it, with the stand-in injected before the adapter.
        page_dir = os.path.join(work, "mainCourse")
        shutil.copytree(os.path.join(courseware, "mainCourse"), page_dir)
        with open(os.path.join(page_dir, "standin.js"), "w") as f:
            f.write(STANDIN)
        html_path = os.path.join(page_dir, "demo.html")
        html = open(html_path).read().replace('<script src="js/bridge.js">',
                                              '<script src="standin.js"></script>\n<script src="js/bridge.js">')
        open(html_path, "w").write(html)

        flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=" + os.path.join(work, "profile"),
                 "--window-size=1440,810", "--autoplay-policy=no-user-gesture-required"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        url = "file://%s?native=http://127.0.0.1:%d" % (html_path, server.server_address[1])
        browser = subprocess.Popen([chromium, *flags, url], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        wait_for("InitClass", lambda: "InitClass" in native.names())
        names = native.names()
        assert names[:4] == ["GetClientInfo", "GetClassInfo", "GetClassState", "InitClass"], names

        # The help button shows how the lesson works and tells the client.
        native.click = "help"
        wait_for("help card", lambda: "Help" in native.names() and native.report.get("help") is True)

        room = native.class_info["classroomId"]
        me = user["userId"]
        pos = {"x": 500, "y": 300, "width": 260, "height": 146}
        hot = {"1v1": False, "hotarea": [{"x": 1140, "y": 70, "width": 280, "height": 230}]}
        steps = [
            {"method": "ReceiveSingleMsg", "msg": dict(type="SetVideoPos", target=me, **pos)},
            {"method": "ReceiveSingleMsg", "msg": {"type": "AddTrophy", "target": me}},
            {"method": "ReceiveSingleMsg", "msg": {"type": "SetAudioEnable", "target": me, "enable": False}},
            {"method": "SetAllVideoHotArea", "hotArea": hot},
            {"method": "AddAllTrophy"},
            {"method": "SetAllAudioEnable", "value": True},
            {"method": "ResetAllVideoPos"},
            {"method": "SetOnline", "target": 910003, "online": True},
        ]
        r = service.teacher("/teacher/api/script",
                            {"classroomId": room, "steps": [{"afterMs": 150, "command": c} for c in steps]})
        assert r["code"] == 0, r
        wait_for("ResetAllVideoPos relayed", lambda: "ResetAllVideoPos" in native.names())
        # A tile's own report reaches the page as an event, and the page shows it.
        native.send_single = json.dumps({"type": "AddTrophy", "target": 910002})
        wait_for("tile message shown", lambda: "Tile: AddTrophy for Lily" in native.report.get("feed", ""))
        # The service's refresh hint is not relayed, but the page fetches the state again:
        # teacher, Mia, Lily and now Tom are online.
        wait_for("state refresh", lambda: native.report.get("online") == 4)
        r = service.teacher("/teacher/api/command", {"classroomId": room, "command": {"method": "Close", "model": 2}})
        assert r["code"] == 0, r
        wait_for("Close", lambda: "Close" in native.names())
        wait_for("end notice", lambda: native.report.get("ended") is True)

        with native.lock:
            calls = [(n, a) for n, a, _ in native.calls]
        relayed = [(n, a) for n, a in calls if n not in ("GetClientInfo", "GetClassInfo", "GetClassState",
                                                          "UpdateClassState", "InitClass", "Help")]
        expected = [
            ("ReceiveSingleMsg", [dict(type="SetVideoPos", target=me, **pos)]),
            ("ReceiveSingleMsg", [{"type": "AddTrophy", "target": me}]),
            ("ReceiveSingleMsg", [{"type": "SetAudioEnable", "target": me, "enable": False}]),
            ("SetAllVideoHotArea", [hot]),
            ("AddAllTrophy", []),
            ("SetAllAudioEnable", [True]),
            ("ResetAllVideoPos", []),
            ("Close", [2]),
        ]
        decoded = [(n, [json.loads(a) if isinstance(a, str) else a for a in args]) for n, args in relayed]
        assert decoded == expected, decoded
        # The page refreshed the state after the commands, and showed the trophies.
        first_command = next(i for i, (n, _) in enumerate(calls) if n == "ReceiveSingleMsg")
        assert any(n == "UpdateClassState" for n, _ in calls[first_command:]), calls
        state = service.request("GET", "/client/classroom/status?classroomId=%s&classStartTime=%d"
                                % (room, native.start), headers=native.cookies())["result"]
        mine = next(s for s in state["students"] if s["studentId"] == me)
        assert mine["trophy"]["value"] == 2 and mine["audioEnable"]["value"] is False, mine
        assert state["status"] == "ended", state
        assert "got a trophy" in native.report["feed"], native.report
        assert native.report["trophies"] == "2", native.report
        print("courseware page: %d bridge calls, lesson relayed in order" % len(calls))
    finally:
        if browser:
            browser.kill()
            browser.wait()
        if server:
            server.shutdown()
        service.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
