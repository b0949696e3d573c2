#!/usr/bin/python3
"""Members in network namespaces: the community-server stand-in in the run's
server namespace and three member harnesses (qvl-member), each in a namespace
of its own. Log-in, presence gossip, a friend's return, log-out, a killed
member and a stopped server, as tests/e2e/README.md describes.

  test_members.py QVL_MEMBER_BINARY

Exits 77 (skipped) where namespaces cannot be made here, 1 on the first step
that fails. Every wait is bounded; the namespaces and every process in them
are removed at the end, also when a step fails or the test is stopped.
"""
import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.realpath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
NETNS = os.path.join(HERE, "netns.sh")
SERVER = os.path.join(TOP, "standins", "community-server")
MEMBERS = ("m1", "m2", "m3")
PORT = 8080
# The server's session expiry and the bound of a process's own run (s).
EXPIRY = 150
PROCESS_SECONDS = 120
# The steady-clock step that makes a member's one-minute refresh due (s).
REFRESH_STEP = 60


class Failure(Exception):
    pass


def netns(*args, check=True):
    done = subprocess.run([NETNS, *args], capture_output=True, text=True, timeout=60)
    if check and done.returncode != 0:
        raise Failure("netns.sh %s: %s" % (" ".join(args), done.stderr.strip()))
    return done.stdout.strip()


def until(predicate, seconds, step=0.05):
    """predicate()'s first true value within seconds, else None."""
    deadline = time.monotonic() + seconds
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value or None
        time.sleep(step)


class Member:
    """One harness process: commands go to its standard input, its events are
    collected from its standard output by a thread."""

    def __init__(self, run, name, work, server, address=None):
        self.name = name
        self.nick = name
        # address: the one it runs on, when not its namespace's own.
        self.address = address or netns("addr", run, name)
        self.events = []
        self.lock = threading.Condition()
        home = os.path.join(work, name)
        self.stderr = open(os.path.join(work, name + ".err"), "w")
        env = dict(os.environ, QVL_MEMBER_PASSWORD=name + "-pw", QT_QPA_PLATFORM="offscreen")
        self.proc = subprocess.Popen(
            [NETNS, "exec", run, name, "timeout", str(PROCESS_SECONDS), BINARY,
             "--home", home, "--address", self.address, "--server", server, "--nick", name],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.stderr, env=env,
            text=True, bufsize=1)
        threading.Thread(target=self._read, daemon=True).start()
        self.pid = self.expect("ready", 20)["pid"]

    def _read(self):
        for line in self.proc.stdout:
            try:
                event = json.loads(line)
            except ValueError:
                event = {"event": "not-json", "line": line}
            with self.lock:
                self.events.append(event)
                self.lock.notify_all()

    def mark(self):
        with self.lock:
            return len(self.events)

    def found(self, name, since=0, **fields):
        with self.lock:
            return [e for e in self.events[since:]
                    if e.get("event") == name and all(e.get(k) == v for k, v in fields.items())]

    def expect(self, name, seconds, since=0, **fields):
        """The first event of that name and fields since the mark."""
        deadline = time.monotonic() + seconds
        with self.lock:
            while True:
                for e in self.events[since:]:
                    if e.get("event") == name and all(e.get(k) == v for k, v in fields.items()):
                        return e
                left = deadline - time.monotonic()
                if left <= 0 or self.proc.poll() is not None:
                    raise Failure("%s: no %s %s within %s s; last events:\n    %s" % (
                        self.name, name, fields, seconds,
                        "\n    ".join(json.dumps(e) for e in self.events[-8:])))
                self.lock.wait(min(left, 0.2))

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def command(self, line, seconds=20):
        """Runs a command; its "done" event."""
        since = self.mark()
        self.send(line)
        return self.expect("done", seconds, since, command=line.split()[0])

    def must(self, line, seconds=20):
        if not self.command(line, seconds)["ok"]:
            raise Failure("%s: '%s' failed: %s" % (self.name, line, self.found("error")[-1:]))

    def tree(self):
        """The tree as shown: group key -> {nick: node}."""
        since = self.mark()
        self.must("members")
        dump = self.expect("members", 5, since)
        return {g["group"]: {n["nick"]: n for n in g["nodes"]} for g in dump["groups"]}

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            pass
        self.stderr.close()


class Scenario:
    def __init__(self, run, work):
        self.run = run
        self.work = work
        self.state = os.path.join(work, "server")
        self.server = None
        self.members = {}

    # ---- the server --------------------------------------------------------

    def start_server(self):
        os.makedirs(self.state)
        accounts = "".join("%s\t%s-pw\n" % (m, m) for m in MEMBERS)
        subprocess.run([os.path.join(SERVER, "add-account"), os.path.join(self.state, "accounts"),
                        "--batch", "--iterations", "1000"], input=accounts, text=True,
                       check=True, timeout=30)
        address = netns("addr", self.run, "srv")
        self.server = subprocess.Popen(
            [NETNS, "exec", self.run, "srv", "timeout", str(PROCESS_SECONDS),
             os.path.join(SERVER, "start"), "--bind", address, "--port", str(PORT),
             "--state", self.state, "--refresh-minutes", "1", "--expiry-seconds", str(EXPIRY),
             "--foreground"],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        first = self.server.stdout.readline().strip()
        if first != "%s:%d" % (address, PORT):
            raise Failure("the server did not start: %s" % first)
        return first

    def online(self):
        """nick -> (state, public address, seconds since its last request)."""
        out = subprocess.run([os.path.join(SERVER, "online"), "--state", self.state],
                             capture_output=True, text=True, timeout=20, check=True).stdout
        rows = [line.split("\t") for line in out.splitlines() if line]
        return {r[0]: (int(r[1]), r[2], float(r[4])) for r in rows}

    def requests(self, nick, cmd, after):
        with open(os.path.join(self.state, "requests.log")) as f:
            entries = [json.loads(line) for line in f]
        return [e for e in entries if e.get("nick") == nick and e.get("cmd") == cmd
                and e["time"] >= after]

    def move_server_clock(self, seconds):
        path = os.path.join(self.state, "clock")
        with open(path + ".new", "w") as f:
            f.write("%f\n" % seconds)
        os.replace(path + ".new", path)

    # ---- helpers -----------------------------------------------------------

    def others(self, name):
        return [m for m in self.members.values() if m.name != name]

    def marks(self):
        return {name: m.mark() for name, m in self.members.items()}

    # ---- the steps ---------------------------------------------------------

    def logins_fill_every_tree(self):
        for m in self.members.values():
            m.must("login")
            # The harness's own wait finds the event written before it.
            m.must("wait loggedin 5 nick=%s address=%s" % (m.nick, m.address))
        for m in self.members.values():
            def full():
                online = m.tree()["Online Members"]
                return set(online) == set(MEMBERS) and all(
                    n["state"] == 1 for n in online.values())
            if not until(full, 10, 0.2):
                raise Failure("%s's tree: %s" % (m.name, m.tree()))
            if m.tree()["Online Members"][m.nick]["own"] is not True:
                raise Failure("%s's own node is not marked" % m.name)
        online = self.online()
        want = {m.nick: (1, m.address) for m in self.members.values()}
        if {n: v[:2] for n, v in online.items()} != want:
            raise Failure("the server lists %s" % online)

    def state_change_gossip(self):
        m1 = self.members["m1"]
        marks = self.marks()
        started, wall = time.monotonic(), time.time()
        m1.send("state 2 gleich zurück")
        for m in self.others("m1"):
            left = max(0.0, 2 - (time.monotonic() - started))
            m.expect("changed", left, marks[m.name], nick="m1", state=2)
            print("    %s saw it after %.2f s" % (m.name, time.monotonic() - started))
        if not m1.expect("done", 20, marks["m1"], command="state")["ok"]:
            raise Failure("m1's state change failed")
        dialog = m1.expect("dialog", 1, marks["m1"], form="dlgStateMessage")
        if dialog["title"] != "Nachricht eingeben":
            raise Failure("state dialog: %s" % dialog)
        for m in self.others("m1"):
            if self.requests(m.nick, "refresh", wall):
                raise Failure("%s asked the server meanwhile" % m.name)
        if self.online()["m1"][0] != 2:
            raise Failure("the server keeps m1's state %s" % self.online()["m1"][0])
        m1.must("state 1")

    def friend_return_and_logout(self):
        m1, m2, m3 = (self.members[n] for n in MEMBERS)
        m1.must("friend m2")
        if "m2" not in m1.tree()["Friends"]:
            raise Failure("m2 is not among m1's friends: %s" % m1.tree())
        marks = self.marks()
        m2.must("logout")
        # A friend stays listed, offline; anyone else leaves the tree.
        m1.expect("changed", 5, marks["m1"], nick="m2", state=0, group="Friends")
        m3.expect("removed", 5, marks["m3"], nick="m2")
        if "m2" in m3.tree()["Online Members"]:
            raise Failure("m2 is still in m3's tree")
        m2.expect("cleared", 1, marks["m2"])
        if "m2" in self.online():
            raise Failure("the server still lists m2")

        marks = self.marks()
        m2.must("login")
        m1.expect("notice", 5, marks["m1"], user="m2")
        m3.expect("changed", 5, marks["m3"], nick="m2", state=1)
        # The refresh lists the friend again: still one notice and one sound.
        m1.must("refresh")
        time.sleep(1)
        notices = m1.found("notice", marks["m1"])
        sounds = m1.found("sound", marks["m1"])
        if len(notices) != 1 or "m2 hat sich angemeldet." not in notices[0]["text"]:
            raise Failure("m1's notices: %s" % notices)
        if [s["file"] for s in sounds] != ["gotnewUsr.wav"]:
            raise Failure("m1's sounds: %s" % sounds)
        if m1.tree()["Friends"]["m2"]["state"] != 1:
            raise Failure("m2 is not online among m1's friends")

    def killed_member_leaves_at_refresh(self):
        m1, m2, m3 = (self.members[n] for n in MEMBERS)
        os.kill(m3.pid, signal.SIGKILL)
        m3.proc.wait(10)
        killed = time.time()
        time.sleep(1)
        # The next refresh still finds m3: its session has not expired.
        for m in (m1, m2):
            m.must("advance %d" % REFRESH_STEP)
        if not until(lambda: all(self.requests(m.nick, "refresh", killed) for m in (m1, m2)), 5):
            raise Failure("no periodic refresh after the clock moved")
        # The server logs a request before it answers: time for the answer.
        time.sleep(0.5)
        if any("m3" not in m.tree()["Online Members"] for m in (m1, m2)):
            raise Failure("m3 left before its session expired")
        # The server's clock goes on so far that m3's session (older than
        # the others' by the time since its last request) has expired and
        # the others' have not.
        ages = self.online()
        newest = max(ages[n][2] for n in ("m1", "m2"))
        if ages["m3"][2] - newest < 2:
            raise Failure("the sessions' ages are too close: %s" % ages)
        self.move_server_clock(EXPIRY - (ages["m3"][2] + newest) / 2)
        marks = self.marks()
        for m in (m1, m2):
            m.must("advance %d" % REFRESH_STEP)
        for m in (m1, m2):
            m.expect("removed", 5, marks[m.name], nick="m3")
            if "m3" in m.tree()["Online Members"]:
                raise Failure("m3 stays in %s's tree" % m.name)
        if set(self.online()) != {"m1", "m2"}:
            raise Failure("the server lists %s" % self.online())

    def stopped_server(self):
        m1, m2 = self.members["m1"], self.members["m2"]
        self.server.send_signal(signal.SIGTERM)
        self.server.wait(15)
        marks = self.marks()
        # The refresh, periodic or asked for, fails silently.
        m2.must("advance %d" % REFRESH_STEP)
        m2.must("refresh")
        time.sleep(0.5)
        if m2.found("box", marks["m2"]):
            raise Failure("m2 shows a box at refresh: %s" % m2.found("box", marks["m2"]))
        if "m1" not in m2.tree()["Online Members"]:
            raise Failure("m2's tree lost m1")
        # The log-in tells why it failed.
        m1.must("logout")
        since = m1.mark()
        if m1.command("login")["ok"]:
            raise Failure("m1 logged in without a server")
        box = m1.expect("box", 1, since)
        if box["title"] != "Anmeldefehler" or "ErrorNumber: 10061" not in box["text"]:
            raise Failure("m1's box: %s" % box)
        if len(m1.found("box", since)) != 1:
            raise Failure("m1 showed %d boxes" % len(m1.found("box", since)))

    def members_end(self):
        for m in (self.members["m1"], self.members["m2"]):
            since = m.mark()
            m.send("quit")
            m.expect("ended", 15, since)
            if m.proc.wait(15) != 0:
                raise Failure("%s ended with %s" % (m.name, m.proc.returncode))

    STEPS = (
        ("log-ins fill every tree", logins_fill_every_tree),
        ("a state change reaches the others within 2 s, without a refresh", state_change_gossip),
        ("a friend's return gives one notice; a log-out removes the member",
         friend_return_and_logout),
        ("a killed member leaves at the next refresh", killed_member_leaves_at_refresh),
        ("the stopped server: the box with 10061 at log-in, silence at refresh", stopped_server),
        ("the members end with exit code 0", members_end),
    )

    def play(self):
        host = self.start_server()
        for name in MEMBERS:
            self.members[name] = Member(self.run, name, self.work, host)
        for title, step in self.STEPS:
            started = time.monotonic()
            step(self)
            print("ok - %s (%.1f s)" % (title, time.monotonic() - started), flush=True)

    def stop(self):
        for m in self.members.values():
            m.stop()
        if self.server and self.server.poll() is None:
            self.server.kill()
            self.server.wait(10)

    def report(self):
        """What a failed run leaves to look at: each member's last events and
        every process's standard error."""
        for name, m in self.members.items():
            print("--- %s's last events:\n    %s" % (
                name, "\n    ".join(json.dumps(e) for e in m.events[-12:])))
        for path in sorted(glob.glob(os.path.join(self.work, "*.err"))):
            with open(path) as f:
                print("--- %s standard error:\n%s" % (
                    os.path.basename(path)[:-4], f.read()[-2000:]))


def run_in_namespaces(kind, count, make, play):
    """One run in COUNT namespaces of its own: make(run, work) gives its
    Scenario, play(scenario) raises Failure when a check fails. The namespaces,
    the processes and the work folder go whatever happens. 0 when it passed,
    1 when not."""
    # Leftovers of runs whose test died without its clean-up.
    netns("cleanup-all", check=False)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    work = tempfile.mkdtemp(prefix="qvl-e2e-%s-" % kind)
    os.chmod(work, 0o755)
    run = netns("create", "-m", str(count), "-o", str(os.getpid()))
    scenario = None
    try:
        scenario = make(run, work)
        play(scenario)
        return 0
    except (Failure, subprocess.SubprocessError, OSError) as e:
        print("FAIL - %s: %s" % (kind, e), flush=True)
        if scenario:
            scenario.report()
        return 1
    finally:
        if scenario:
            scenario.stop()
        netns("remove", run, check=False)
        shutil.rmtree(work, ignore_errors=True)


def main():
    if subprocess.run([NETNS, "check"]).returncode != 0:
        return 77
    return run_in_namespaces("members", len(MEMBERS), Scenario, Scenario.play)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    BINARY = os.path.abspath(sys.argv[1])
    sys.exit(main())
