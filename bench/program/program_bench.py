"""The whole program through its window, against the demo lesson service, each step against its
floor in the same run:

  start-up to the sign-in view      vs  a minimal QML program's first frame
  sign-in to the lesson map         vs  the service calls of that step alone
  a whole join (the lesson's button vs  the package extraction alone
  until its page calls the client)

plus the peak memory (VmHWM) of the main window and of a running lesson. Run under
scripts/with-test-env (a display and a sound server of its own). Each round starts a fresh
lesson service, so the demo lesson is always inside its preparation time; the first round
answers the equipment check (a new computer) and is not counted, the second learns what the
screens look like. The program's files beside it (config/interface.ini, QuillonStudent.config,
logs/) are rewritten."""
import argparse
import datetime
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

WINDOW_TITLE = "Vantor学生端"
# The main window's own coordinates (1440 x 810), as the end-to-end walk uses them.
PHONE_FIELD = (712, 401)
PASSWORD_FIELD = (712, 482)
SIGN_IN_BUTTON = (712, 556)
REMINDER_JOIN_BUTTON = (719, 446)
REMINDER_CLOSE_BUTTON = (957, 241)
# Points that tell the screens apart: the sign-in form's fields and the sun beside it; the
# phase cards the map shows on the left and the title bar (the second card is left out, its
# bounce moves it).
SIGN_IN_POINTS = [(600, 401), (600, 482), (178, 205), (1230, 300)]
MAP_POINTS = [(66, 250), (66, 590), (66, 760), (600, 30), (1000, 90)]
# The lesson window's page (screen coordinates; the window sits at 240,135): its title bar, the
# first slide's card and picture, the class panel.
LESSON_POINTS = [(1055, 165), (396, 330), (808, 389), (1516, 686), (1300, 250)]

LOG_TIME = re.compile(r"^(\d\d):(\d\d):(\d\d):(\d\d\d) ")


def fail(message):
    print("program_bench: " + message, file=sys.stderr)
    sys.exit(1)


class Service:
    """lessond --seed demo on a free loopback port, as the run command starts it."""

    def __init__(self, bin_dir, data):
        os.makedirs(data)
        self.out_path = os.path.join(data, "lessond.out")
        self.out = open(self.out_path, "w")
        self.proc = subprocess.Popen([os.path.join(bin_dir, "lessond"), "--seed", "demo", "--port", "0",
                                      "--data", data], stdout=self.out, stderr=subprocess.STDOUT)
        text = ""
        for _ in range(200):
            text = open(self.out_path).read()
            if re.search(r"^lessond ready$", text, re.M) or self.proc.poll() is not None:
                break
            time.sleep(0.05)
        address = re.search(r"^lessond listening on (\S+)$", text, re.M)
        account = re.search(r"^lessond demo account phone=(\S+) .*password=(.*)$", text, re.M)
        if not address or not account or "lessond ready" not in text:
            self.stop()
            fail("lessond did not start:\n" + text)
        self.address = address.group(1)
        self.phone, self.password = account.group(1), account.group(2)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait()
        self.out.close()


def point_at(folder, address):
    os.makedirs(os.path.join(folder, "config"), exist_ok=True)
    with open(os.path.join(folder, "config", "interface.ini"), "w") as f:
        f.write("[region]\ndomain=%s\ndevelop=0\n\n[equip]\npinghost=127.0.0.1\n" % address)


def xdotool(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], check=True, stdout=subprocess.DEVNULL)


class Program:
    """QuillonStudent started from its folder, its console output in a file."""

    def __init__(self, bin_dir, out_path, env=None):
        self.out_path = out_path
        self.out = open(out_path, "w")
        self.started = time.time()
        self.proc = subprocess.Popen([os.path.join(bin_dir, "QuillonStudent")], stdout=self.out,
                                     stderr=subprocess.STDOUT, env=env)
        self.window = None
        for _ in range(200):
            found = subprocess.run(["xdotool", "search", "--name", WINDOW_TITLE], capture_output=True, text=True)
            ids = found.stdout.split()
            if ids:
                self.window = ids[-1]
                break
            time.sleep(0.05)
        if self.window is None:
            self.stop()
            fail("the main window never appeared")

    def log(self):
        with open(self.out_path, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()

    def log_time(self, text, after=0.0, seconds=30):
        """Wall-clock time of the first log line holding text stamped at or after `after`."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            stamp = None
            for line in self.log():
                m = LOG_TIME.match(line)
                if m:
                    stamp = log_stamp(m)
                    if text in line and stamp >= after - 0.0005:
                        return stamp
            time.sleep(0.05)
        return None

    def click(self, point):
        xdotool("mousemove", "--window", self.window, point[0], point[1], "click", 1)
        time.sleep(0.4)

    def type_text(self, point, text):
        self.click(point)
        xdotool("type", "--delay", 30, text)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.out.close()


def log_stamp(match):
    now = datetime.datetime.now()
    h, m, s, ms = (int(g) for g in match.groups())
    stamp = now.replace(hour=h, minute=m, second=s, microsecond=ms * 1000)
    if stamp > now + datetime.timedelta(hours=1):  # stamped before midnight
        stamp -= datetime.timedelta(days=1)
    return stamp.timestamp()


class Probe:
    """bench_screen_probe watching for one of several looks of the screen."""

    def __init__(self, probe, looks, seconds=30):
        args = [probe, "wait", str(seconds)]
        for look in looks:
            args.append("/".join("%d,%d=%s" % (x, y, c) for (x, y), c in look))
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
        if self.proc.stdout.readline().strip() != "ready":
            fail("the screen probe did not start")

    def seen(self):
        """Wall-clock time the screen showed a look (its index in self.look), None if it never did."""
        line = self.proc.stdout.readline().split()
        self.proc.wait()
        self.look = int(line[1]) if line and line[0] == "seen" else None
        return float(line[2]) if self.look is not None else None


def main_window_origin():
    """Where the main window sits on the screen: centred, drawn as laid out on a screen that
    holds its frame (the display the bench runs on)."""
    size = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True, check=True)
    width, height = (int(v) for v in size.stdout.split())
    return (width - 1440) // 2, (height - 810) // 2


def on_screen(a, points):
    """Points of the main window in screen coordinates, as the screen probe reads them."""
    return [(x + a.origin[0], y + a.origin[1]) for x, y in points]


def read_look(probe, points):
    """The colours of the points that hold still over a second (a clock or a countdown may not)."""
    def read():
        return subprocess.run([probe, "read"] + ["%d,%d" % p for p in points], capture_output=True, text=True,
                              check=True).stdout.split()
    first = read()
    time.sleep(1)
    look = [(p, c) for p, c, again in zip(points, first, read()) if c == again]
    if len(look) < 2:
        fail("the screen does not hold still at %s" % points)
    return look


def process_tree(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                stat = open("/proc/%s/stat" % entry).read()
            except OSError:
                continue
            ppid = int(stat.rsplit(")", 1)[1].split()[1])
            children.setdefault(ppid, []).append(int(entry))
    tree, todo = [], [pid]
    while todo:
        p = todo.pop()
        tree.append(p)
        todo.extend(children.get(p, []))
    return tree


def memory_kb(pid, field):
    try:
        for line in open("/proc/%d/status" % pid):
            if line.startswith(field + ":"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def pss_kb(pid):
    """The proportional set size: shared pages counted by their share."""
    try:
        for line in open("/proc/%d/smaps_rollup" % pid):
            if line.startswith("Pss:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def minimal_first_frame(minimal, env=None):
    """Milliseconds from starting the minimal QML program to its first frame, and its peak kB."""
    start = time.time()
    proc = subprocess.Popen([minimal], stdout=subprocess.PIPE, text=True, env=env)
    ms = None
    for line in proc.stdout:
        if ms is None and "first-frame" in line:
            ms = (time.time() - start) * 1000
    _, _, usage = os.wait4(proc.pid, 0)
    proc.returncode = 0
    if ms is None:
        fail("the minimal QML program showed no frame")
    return ms, usage.ru_maxrss


def run_lines(args):
    out = subprocess.run(args, capture_output=True, text=True)
    if out.returncode != 0:
        fail("%s failed:\n%s%s" % (os.path.basename(args[0]), out.stdout, out.stderr))
    return [line.split()[1:] for line in out.stdout.splitlines() if line.startswith("round ")]


def forget_account(store):
    """Keeps the equipment record (no check on this computer) and drops the signed-in account."""
    if os.path.exists(store):
        data = json.load(open(store, encoding="utf-8"))
        data.pop("userinfo", None)
        json.dump(data, open(store, "w", encoding="utf-8"))


def one_round(a, work, n, looks, shots):
    """One start, sign-in and join. Returns the figures; fills `looks` on the learning round."""
    service = Service(a.bin, os.path.join(work, "lessond-%d" % n))
    point_at(a.bin, service.address)
    point_at(os.path.dirname(a.service), service.address)
    figures = {}
    program = None
    try:
        program = start_to_sign_in(a, os.path.join(work, "program-%d.out" % n), None, looks, shots, figures)

        program.type_text(PHONE_FIELD, service.phone)
        program.type_text(PASSWORD_FIELD, service.password)
        xdotool("mousemove", "--window", program.window, *SIGN_IN_BUTTON)
        time.sleep(0.3)
        probe = Probe(a.probe, looks["map"]) if "map" in looks else None
        clicked = time.time()
        xdotool("click", 1)
        if probe:
            seen = probe.seen()
            figures["sign_in"] = (seen - clicked) * 1000 if seen else None
            figures["sign_in_reminder"] = int(probe.look == 0)
        if program.log_time("CAccountManager::LogIn  end retCode: 0", clicked) is None:
            fail("sign-in failed")
        log_start = program.log_time("CAccountManager::LogIn  start", clicked)
        map_shown = program.log_time("CQuillonMainWindow::HideLoading", log_start)
        figures["sign_in_log"] = (map_shown - clicked) * 1000 if map_shown else None

        if n == 0:
            # A new computer: the equipment check, answered as the end-to-end walk does.
            env = dict(os.environ, QUILLON_BIN=a.bin, QUILLON_SHOTS=shots)
            subprocess.run(["bash", "-c", 'source "$1"; walk_window=$2; walk_log=$3; walk_equipment_check',
                            "walk", os.path.join(a.scripts, "lib", "walk.sh"), program.window, program.out_path],
                           env=env, check=True, stdout=subprocess.DEVNULL)
            time.sleep(1.5)
            program.click(REMINDER_CLOSE_BUTTON)
            time.sleep(1)
            looks["map-plain"] = read_look(a.probe, on_screen(a, MAP_POINTS))
            subprocess.run(["import", "-window", "root", os.path.join(shots, "map.png")])
            return figures
        # The packages of the map download right after it shows; the main window's peak is
        # read once that is over and the screen is still.
        program.log_time("ondownloadPackage", clicked)
        time.sleep(3)
        figures["main_hwm"] = memory_kb(program.proc.pid, "VmHWM")
        if "map" not in looks:
            # The map as it shows with the start reminder over it, or without (learnt in the
            # first round): whichever the screen shows first after the press is the map's arrival.
            looks["map"] = [read_look(a.probe, on_screen(a, MAP_POINTS)), looks["map-plain"]]
            subprocess.run(["import", "-window", "root", os.path.join(shots, "map-reminder.png")])

        xdotool("mousemove", "--window", program.window, *REMINDER_JOIN_BUTTON)
        time.sleep(0.3)
        probe = Probe(a.probe, [looks["lesson"]], a.page_seconds) if "lesson" in looks else None
        clicked = time.time()
        xdotool("click", 1)
        if probe:
            seen = probe.seen()
            figures["join_screen"] = (seen - clicked) * 1000 if seen else None
        joined = program.log_time("CClassManager::JoinClass", clicked, 10)
        if joined is None:
            fail("the lesson's button did not join")
        key = None
        for line in program.log():
            m = re.match(r"^CourseKey(\d+_\d+_\d+)$", line)
            if m:
                key = m.group(1)
        extracted = program.log_time("JoinClass_ExtractPack success", clicked, 20)
        opened = program.log_time("CQuillonClassWindow::JoinClass_Open", clicked, 20)
        # The page's first call to the client: its scripts have run and the bridge is up.
        page = program.log_time("onGetClientInfo", clicked, a.page_seconds)
        figures["join_button"] = (joined - clicked) * 1000
        figures["join_extracted"] = (extracted - clicked) * 1000 if extracted else None
        figures["join_opened"] = (opened - clicked) * 1000 if opened else None
        figures["join_page"] = (page - clicked) * 1000 if page else None
        figures["join_page_after_open"] = (page - opened) * 1000 if page and opened else None
        time.sleep(a.lesson_seconds)
        lesson_memory(program.proc.pid, figures)
        if a.keep:
            keep_tree_smaps(program.proc.pid, os.path.join(work, "smaps-lesson-%d" % n))
        if "lesson" not in looks:
            looks["lesson"] = read_look(a.probe, LESSON_POINTS)
            subprocess.run(["import", "-window", "root", os.path.join(shots, "lesson.png")])
        figures["key"] = key
    finally:
        if program:
            program.stop()
        service.stop()

    # The floors, with the program ended, against this round's service.
    figures["minimal"], figures["minimal_hwm"] = minimal_first_frame(a.minimal)
    service = Service(a.bin, os.path.join(work, "lessond-%d-floor" % n))
    try:
        point_at(os.path.dirname(a.service), service.address)
        calls = run_lines([a.service, "5", service.phone, service.password])
        figures["calls_to_list"] = statistics.median(float(c[0]) for c in calls)
        figures["calls"] = statistics.median(float(c[1]) for c in calls)
        figures["lessons"] = int(calls[0][2])
    finally:
        service.stop()
    package = os.path.join(os.environ.get("XDG_CONFIG_HOME", os.path.expanduser("~/.config")), "VantorStudent",
                           "courses", "%s.zip" % figures["key"])
    if figures["key"] and os.path.exists(package):
        figures["extract"] = statistics.median(float(r[0]) for r in run_lines([a.extract, package, "5"]))
        figures["package_bytes"] = os.path.getsize(package)
        if a.browser:
            browser_peer(a, os.path.join(work, "page-%d" % n), package, figures)
    return figures


# How long a screen is left to settle before its memory is read.
SETTLE_SECONDS = 2.0
MINIMAL_QML = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "mainwindow", "Minimal.qml")


class Caches:
    """The per-user cache folder (XDG_CACHE_HOME) of one start. It holds the QML cache, Qt's and
    Mesa's shader caches and the GStreamer registry, so warm is one folder kept from start to
    start and cold a new empty folder for every start."""

    def __init__(self, work):
        self.work = work
        self.count = 0

    def env(self, cold):
        self.count += 1
        folder = os.path.join(self.work, "cache-cold-%d" % self.count if cold else "cache-warm")
        os.makedirs(folder, exist_ok=True)
        env = dict(os.environ, XDG_CACHE_HOME=folder)
        for name in ("GST_REGISTRY", "GST_REGISTRY_1_0", "MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR"):
            env.pop(name, None)
        return env


def qmlscene_memory(env, smaps_path=None):
    """PSS and VmHWM (kB) of qmlscene showing the minimal window, once it has settled."""
    # Debian's qmlscene is a chooser unless Qt 5's is named.
    qmlscene = "/usr/lib/qt5/bin/qmlscene" if os.path.exists("/usr/lib/qt5/bin/qmlscene") else "qmlscene"
    proc = subprocess.Popen([qmlscene, MINIMAL_QML], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        for _ in range(200):
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(proc.pid)],
                                   capture_output=True, text=True)
            if found.stdout.split():
                break
            time.sleep(0.05)
        else:
            fail("qmlscene showed no window")
        time.sleep(SETTLE_SECONDS)
        if smaps_path:
            shutil.copyfile("/proc/%d/smaps" % proc.pid, smaps_path)
        return pss_kb(proc.pid), memory_kb(proc.pid, "VmHWM")
    finally:
        proc.terminate()
        proc.wait()


def start_to_sign_in(a, out_path, env, looks, shots, figures):
    """Starts the program and times it to the sign-in view ("start": on screen, "start_log": the
    log's HideLoading). The first start learns what the sign-in view looks like."""
    probe = Probe(a.probe, [looks["sign-in"]]) if "sign-in" in looks else None
    program = Program(a.bin, out_path, env)
    if probe:
        seen = probe.seen()
        figures["start"] = (seen - program.started) * 1000 if seen else None
    hidden = program.log_time("CQuillonMainWindow::HideLoading", program.started)
    if hidden is None:
        program.stop()
        fail("the sign-in view never showed (no HideLoading)")
    figures["start_log"] = (hidden - program.started) * 1000
    if "sign-in" not in looks:
        time.sleep(1.5)
        looks["sign-in"] = read_look(a.probe, on_screen(a, SIGN_IN_POINTS))
        subprocess.run(["import", "-window", "root", os.path.join(shots, "sign-in.png")])
    return program


def startup_round(a, work, name, looks, caches, cold, shots):
    """One start to the sign-in view and the program's memory there once it has settled, then
    the peers, each with caches warm or cold alike."""
    figures = {}
    program = start_to_sign_in(a, os.path.join(work, "program-%s.out" % name), caches.env(cold), looks, shots,
                               figures)
    try:
        time.sleep(SETTLE_SECONDS)
        figures["pss"] = pss_kb(program.proc.pid)
        figures["hwm"] = memory_kb(program.proc.pid, "VmHWM")
        if a.keep:
            # Where the memory goes, mapping by mapping.
            shutil.copyfile("/proc/%d/smaps" % program.proc.pid, os.path.join(work, "smaps-%s.txt" % name))
    finally:
        program.stop()
    figures["minimal"], _ = minimal_first_frame(a.minimal, caches.env(cold))
    figures["qmlscene_pss"], figures["qmlscene_hwm"] = qmlscene_memory(
        caches.env(cold), os.path.join(work, "smaps-%s-qmlscene.txt" % name) if a.keep else None)
    return figures


def startup_figures(a, work, shots, looks, store):
    """Start-up to the sign-in view and the memory there, warm and cold, each against its peers;
    warm and cold starts take turns so that both see the same load."""
    service = Service(a.bin, os.path.join(work, "lessond-startup"))
    caches = Caches(work)
    results = {False: [], True: []}
    load_before = os.getloadavg()
    try:
        point_at(a.bin, service.address)
        for n in range(a.startup_rounds + 1):
            for cold in (False, True):
                forget_account(store)
                figures = startup_round(a, work, "startup-%d-%s" % (n, "cold" if cold else "warm"), looks,
                                        caches, cold, shots)
                if n > 0:
                    results[cold].append(figures)
                    print("start-up round %d %s: %s" % (n, "cold" if cold else "warm",
                                                       ", ".join("%s %.1f" % (k, v) for k, v in
                                                                 sorted(figures.items()) if v is not None)),
                          flush=True)
    finally:
        service.stop()
    return results, load_before, os.getloadavg()


def print_startup(results, load_before, load_after):
    print("\nstart-up, medians of %d rounds each, load average before %.1f %.1f %.1f, after %.1f %.1f %.1f"
          % ((len(results[False]),) + load_before + load_after))
    for cold in (False, True):
        rounds = results[cold]
        label = "cold (empty caches)" if cold else "warm"

        def ms(name):
            return ms_of(rounds, name)

        def ratio(name, floor):
            return ratio_of(rounds, name, floor)

        def kb(name):
            v = median_of(rounds, name)
            return "%8.0f kB" % v if v is not None else "        -"

        print("start-up to the sign-in view, %-19s %s   ratio %s" % (label, ms("start"), ratio("start", "minimal")))
        print("  (to the log's HideLoading)               %s" % ms("start_log"))
        print("  floor: minimal QML first frame           %s" % ms("minimal"))
        print("  memory at the sign-in view: PSS          %s   ratio %s to qmlscene's %s"
              % (kb("pss"), ratio("pss", "qmlscene_pss"), kb("qmlscene_pss")))
        print("                              VmHWM        %s   ratio %s to qmlscene's %s"
              % (kb("hwm"), ratio("hwm", "qmlscene_hwm"), kb("qmlscene_hwm")))


def ms_of(rounds, name):
    v = median_of(rounds, name)
    return "%8.1f ms" % v if v is not None else "   not reached"


def ratio_of(rounds, name, floor):
    v, f = median_of(rounds, name), median_of(rounds, floor)
    return "%6.2f" % (v / f) if v is not None and f else "     -"


def tree_kb(pid, field):
    """A field of smaps_rollup summed over a process and all its descendants, in kB."""
    total = 0
    for p in process_tree(pid):
        try:
            for line in open("/proc/%d/smaps_rollup" % p):
                if line.startswith(field + ":"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total


def tree_pss_kb(pid):
    """The proportional set size of a process and all its descendants, in kB."""
    return tree_kb(pid, "Pss")


def tree_anonymous_kb(pid):
    """The tree's anonymous memory (heaps, stacks, GL buffers; no file's pages), in kB: unlike PSS
    it moves far less with how many other processes on the machine map the same libraries."""
    return tree_kb(pid, "Anonymous")


def keep_tree_smaps(pid, folder):
    """The memory maps of a process and its descendants, one file each named by pid and command."""
    os.makedirs(folder, exist_ok=True)
    for p in process_tree(pid):
        try:
            name = open("/proc/%d/comm" % p).read().strip().replace("/", "_")
            shutil.copyfile("/proc/%d/smaps" % p, os.path.join(folder, "%d-%s.txt" % (p, name)))
        except OSError:
            pass


def lesson_memory(pid, figures):
    """The running lesson's memory: the program's peak, the tree's peaks, resident and PSS now."""
    tree = [p for p in process_tree(pid) if p != pid]
    figures["lesson_hwm"] = memory_kb(pid, "VmHWM")
    figures["lesson_tree_hwm"] = figures["lesson_hwm"] + sum(memory_kb(p, "VmHWM") for p in tree)
    figures["lesson_tree_rss"] = sum(memory_kb(p, "VmRSS") for p in tree + [pid])
    figures["lesson_tree_pss"] = tree_pss_kb(pid)
    figures["lesson_tree_anon"] = tree_anonymous_kb(pid)
    figures["lesson_processes"] = 1 + len(tree)


def browser_peer(a, page, package, figures):
    """The join's and the running lesson's peer: the lesson's browser view alone on the same page
    (same scheme, same channel), timed from its navigation to the page's first call to the client,
    then held beside a minimal QML window as long as the lesson ran before its memory was read."""
    zipfile.ZipFile(package).extractall(page)
    proc = subprocess.Popen([a.browser, page, os.path.join(page, "mainCourse", "demo.html"), str(a.lesson_seconds + 5)],
                            stdout=subprocess.PIPE, text=True)
    held = None
    for line in proc.stdout:
        words = line.split()
        if words and words[0] == "call":
            figures["browser_call"] = float(words[1])
        elif words and words[0] == "loaded":
            figures["browser"] = float(words[1])
        elif words and words[0] == "holding":
            held = time.time()
            time.sleep(a.lesson_seconds)
            figures["peer_tree_pss"] = tree_pss_kb(proc.pid)
            figures["peer_tree_anon"] = tree_anonymous_kb(proc.pid)
            if a.keep:
                keep_tree_smaps(proc.pid, page + "-smaps")
    proc.wait()
    if held is None:
        fail("the bare browser view never held the page")


def print_join_figures(rounds, ms, ratio, median_of):
    """The join and the running lesson's memory, each against its peer of the same run."""
    print("join: page opened to its first call          %s   ratio %s  (peer: bare browser view, same channel,"
          " navigation to first call %s)" % (ms("join_page_after_open"), ratio("join_page_after_open", "browser_call"),
                                             ms("browser_call").strip()))
    print("join: the enter button to the page on screen %s   (goal under 500 ms)" % ms("join_screen"))
    pss, peer = median_of(rounds, "lesson_tree_pss"), median_of(rounds, "peer_tree_pss")
    if pss and peer:
        print("running lesson, whole tree PSS               %8.0f kB   ratio %6.2f  (peer: bare browser view on the"
              " page + minimal QML window, %.0f kB)" % (pss, pss / peer, peer))
    anon, peer_anon = median_of(rounds, "lesson_tree_anon"), median_of(rounds, "peer_tree_anon")
    if anon and peer_anon:
        print("  its anonymous memory                       %8.0f kB   ratio %6.2f  (the peer's %.0f kB)"
              % (anon, anon / peer_anon, peer_anon))


def median_of(rounds, name):
    values = [r[name] for r in rounds if r.get(name) is not None]
    return statistics.median(values) if len(values) == len(rounds) else None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", required=True, help="the program's folder (build/bin)")
    parser.add_argument("--probe", required=True)
    parser.add_argument("--service", required=True)
    parser.add_argument("--extract", required=True)
    parser.add_argument("--minimal", required=True)
    parser.add_argument("--browser", help="bench_minimal_browser, a reference for the join's page")
    parser.add_argument("--rounds", type=int, default=int(os.environ.get("PROGRAM_BENCH_ROUNDS", "5")))
    parser.add_argument("--startup-rounds", type=int,
                        default=int(os.environ.get("PROGRAM_BENCH_STARTUP_ROUNDS", "9")),
                        help="rounds of start-up alone, warm and cold each")
    parser.add_argument("--startup-only", action="store_true", help="only the start-up figures")
    parser.add_argument("--page-seconds", type=float, default=20, help="how long a join may take")
    parser.add_argument("--lesson-seconds", type=float, default=10, help="the lesson's run before its memory is read")
    parser.add_argument("--keep", help="a folder for the outputs and screenshots (else they are removed)")
    a = parser.parse_args()
    a.scripts = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")
    if "DISPLAY" not in os.environ:
        fail("needs a display: run it under scripts/with-test-env")
    a.origin = main_window_origin()

    work = a.keep or tempfile.mkdtemp(prefix="quillon-program-bench.")
    os.makedirs(work, exist_ok=True)
    shots = os.path.join(work, "shots")
    os.makedirs(shots, exist_ok=True)
    store = os.path.join(a.bin, "QuillonStudent.config")
    if os.path.exists(store):
        os.remove(store)
    looks = {}
    rounds = []
    try:
        startup = startup_figures(a, work, shots, looks, store)
        if a.startup_only:
            print_startup(*startup)
            return
        minimal_first_frame(a.minimal)  # warms the file cache for the floor as the first round does
        one_round(a, work, 0, looks, shots)
        for n in range(1, a.rounds + 2):
            forget_account(store)
            figures = one_round(a, work, n, looks, shots)
            if n > 1:
                rounds.append(figures)
                print("round %d: %s" % (n - 1, ", ".join("%s %s" % (k, ("%.1f" % v) if isinstance(v, float) else v)
                                                        for k, v in sorted(figures.items()))), flush=True)
    finally:
        if not a.keep:
            shutil.rmtree(work, ignore_errors=True)

    def ms(name):
        return ms_of(rounds, name)

    def ratio(name, floor):
        return ratio_of(rounds, name, floor)

    print("\nmedians of %d rounds, %d processors, load average at the end %.1f %.1f %.1f"
          % ((len(rounds), os.cpu_count()) + os.getloadavg()))
    print("start-up to the sign-in view (on screen)   %s   ratio %s" % (ms("start"), ratio("start", "minimal")))
    print("  (to the log's HideLoading)               %s" % ms("start_log"))
    print("  floor: minimal QML first frame           %s" % ms("minimal"))
    print("sign-in press to the lesson map (screen)   %s   ratio %s" % (ms("sign_in"), ratio("sign_in", "calls")))
    print("  (to the log's HideLoading)               %s" % ms("sign_in_log"))
    print("  rounds where the map came with the reminder already over it: %d of %d"
          % (sum(r.get("sign_in_reminder", 0) for r in rounds), len(rounds)))
    print("  floor: service calls (%3s lessons)       %s" % (rounds[0].get("lessons", "?"), ms("calls")))
    print("  floor without the package infos          %s   ratio %s" % (ms("calls_to_list"),
                                                                       ratio("sign_in", "calls_to_list")))
    print("join: button to the page on screen         %s   ratio %s" % (ms("join_screen"),
                                                                       ratio("join_screen", "extract")))
    print("  button to the page's first call          %s   ratio %s" % (ms("join_page"), ratio("join_page", "extract")))
    print("  button to JoinClass                      %s" % ms("join_button"))
    print("  button to the package unpacked           %s" % ms("join_extracted"))
    print("  button to the page opened                %s" % ms("join_opened"))
    print("  floor: extraction alone (%s bytes)    %s" % (rounds[0].get("package_bytes", "?"), ms("extract")))
    if a.browser:
        print("  reference: a bare browser view, navigation to the page loaded  %s" % ms("browser"))
        print_join_figures(rounds, ms, ratio, median_of)
    print("peak memory (VmHWM), main window at the map      %8.0f kB" % median_of(rounds, "main_hwm"))
    print("  for scale: the minimal QML program's peak      %8.0f kB" % median_of(rounds, "minimal_hwm"))
    print("peak memory, running lesson: program             %8.0f kB" % median_of(rounds, "lesson_hwm"))
    print("  with its browser processes (%d, sum of peaks)   %8.0f kB (resident now %.0f kB)"
          % (median_of(rounds, "lesson_processes"), median_of(rounds, "lesson_tree_hwm"),
             median_of(rounds, "lesson_tree_rss")))
    print_startup(*startup)


if __name__ == "__main__":
    main()
