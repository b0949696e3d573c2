#!/usr/bin/python3
"""Chats between members in network namespaces, one scenario per run
(tests/e2e/README.md, "The chat test"):

  test_chat.py QVL_MEMBER_BINARY QVLDOVADARAV_BINARY SCENARIO

SCENARIO: private, stopped, conference, history, program. Every member keeps
its chat history ([MessageWindow] SaveHistory=1). The wire is captured with
tcpdump inside a member's namespace. Exits 77 (skipped) where namespaces
(or, for "private", tcpdump) are missing, 1 on the first check that fails.
Every wait is bounded; the namespaces, their processes and files are
removed at the end, also when a check fails or the test is stopped.
"""
import glob
import os
import shutil
import signal
import subprocess
import sys
import time

import test_members
import test_setup
from test_members import Failure, netns, until

PROGRAM = None
HISTORY_SETTINGS = "[MessageWindow]\nSaveHistory=1\n"
NOT_SENT_PROBABLY = "Die Nachricht konnte wahrscheinlich nicht versandt werden."
# The send time-out, measured on the real clock (ms).
TIMEOUT_RANGE = (29000, 31000)


class ChatRun(test_setup.SetupRun):
    """The server and members of one run; every member keeps its history.
    program: the program's own process, when it runs."""

    def __init__(self, run, work, names):
        super().__init__(run, work, names)
        self.program = None

    def stop(self):
        if self.program and self.program.poll() is None:
            self.program.kill()
        super().stop()

    def member(self, name, address=None, settings=""):
        path = os.path.join(self.work, name, test_setup.CONFIG)
        if not os.path.exists(path):
            os.makedirs(os.path.dirname(path), mode=0o700)
            with open(path, "w") as f:
                f.write(HISTORY_SETTINGS + settings)
        m = test_members.Member(self.run, name, self.work, self.host, address)
        self.members[name] = m
        return m

    def history_file(self, member, nick):
        """member's history file of nick (in its data folder)."""
        found = glob.glob(os.path.join(self.work, member, ".local", "share", "**",
                                       "MessageHistory", nick + ".txt"), recursive=True)
        return found[0] if found else None

    def history(self, member, nick):
        path = self.history_file(member, nick)
        if not path:
            return ""
        with open(path, "rb") as f:
            return f.read().decode("cp1252", errors="replace")

    def restart(self, m):
        """m quits; a new harness runs with its home."""
        since = m.mark()
        m.send("quit")
        m.expect("ended", 10, since)
        m.proc.wait(10)
        m.stop()
        del self.members[m.name]


# ---- events -----------------------------------------------------------------

def expect_where(m, name, seconds, since, predicate, what):
    """The first event of that name since the mark for which predicate holds,
    taken as soon as it is read."""
    deadline = time.monotonic() + seconds
    with m.lock:
        while True:
            for e in m.events[since:]:
                if e.get("event") == name and predicate(e):
                    return e
            left = deadline - time.monotonic()
            if left <= 0 or m.proc.poll() is not None:
                raise Failure("%s: no %s %s within %s s; last events:\n    %s" % (
                    m.name, name, what, seconds, "\n    ".join(str(e) for e in m.events[-10:])))
            m.lock.wait(min(left, 0.2))


def expect_line(m, seconds, since, user, part):
    return expect_where(m, "line", seconds, since,
                        lambda e: e["user"] == user and part in e["text"],
                        "from %s with %r" % (user, part))


def expect_hosts(m, seconds, since, primary, secondary, members):
    want = sorted(members)
    return expect_where(
        m, "hosts", seconds, since,
        lambda e: e["primary"] == primary and e["secondary"] == secondary and
        sorted(e["members"]) == want and e["connected"],
        "primary=%s secondary=%s members=%s" % (primary, secondary, want))


def chats(m):
    since = m.mark()
    m.must("chats")
    return m.expect("chats", 5, since)["chats"]


def open_chat(a, b, seconds=20):
    """a opens a private chat with b; both windows are connected. The chat id."""
    since = {m.name: m.mark() for m in (a, b)}
    a.must("chat %s" % b.nick, seconds)
    hosts = expect_hosts(a, seconds, since[a.name], a.nick, b.nick, [b.nick])
    expect_hosts(b, seconds, since[b.name], a.nick, b.nick, [a.nick])
    return hosts["chatid"]


def say(m, chat, text, others, seconds=10):
    """m sends text; every other member shows it, and m shows it as its own
    line once acknowledged."""
    since = {o.name: o.mark() for o in others + [m]}
    m.must("say %s %s" % (chat, text))
    for o in others:
        expect_line(o, seconds, since[o.name], m.nick, text)
    expect_line(m, seconds, since[m.name], m.nick, text)


def runs_where(line, predicate):
    return [r for r in line["ranges"] if predicate(r)]


# ---- the wire ---------------------------------------------------------------

class Capture:
    """tcpdump on a member's link, port 1500, into a file."""

    def __init__(self, s, name):
        self.path = os.path.join(s.work, name + ".pcap")
        self.err = open(os.path.join(s.work, name + ".tcpdump"), "w+")
        self.proc = subprocess.Popen(
            [test_members.NETNS, "exec", s.run, name, "timeout", "100", "tcpdump", "-i", "eth0",
             "-U", "--immediate-mode", "-s", "0", "-w", self.path, "tcp", "port", "1500"],
            stdout=subprocess.DEVNULL, stderr=self.err)
        if not until(lambda: "listening on" in self.text(), 10, 0.05):
            raise Failure("tcpdump did not start: %s" % self.text())

    def text(self):
        self.err.seek(0)
        return self.err.read()

    def stop(self):
        """The captured bytes."""
        # The packets of the last exchange are written before tcpdump ends.
        time.sleep(0.5)
        self.proc.terminate()
        self.proc.wait(10)
        self.err.close()
        with open(self.path, "rb") as f:
            return f.read()


# ---- the scenarios ----------------------------------------------------------

def private(s):
    """A private chat: the wire carries the text encrypted, the peer shows
    its bold word, smiley and link, the acknowledgement comes back; typing
    notices come and go."""
    m1, m2 = s.member("m1"), s.member("m2")
    s.login(m1, m2)
    chat = open_chat(m1, m2)
    wire = Capture(s, "m2")
    since = {m.name: m.mark() for m in (m1, m2)}
    m1.must("type %s Zauber" % chat)
    m2.expect("typing", 5, since["m2"], chatid=chat, text="m1 gibt eine Nachricht ein.")
    m1.must("type %s" % chat)
    m2.expect("typing", 5, since["m2"], chatid=chat, text="")

    text = "[b]Zauberwort[/b] :-) http://example.org/seite"
    since = {m.name: m.mark() for m in (m1, m2)}
    m1.must("say %s %s" % (chat, text))
    line = expect_line(m2, 10, since["m2"], "m1", "Zauberwort")
    ok = m1.expect("msgok", 10, since["m1"], chatid=chat, nick="m2", value=True)
    own = expect_line(m1, 10, since["m1"], "m1", "Zauberwort")
    if own["seq"] < ok["seq"]:
        raise Failure("m1 showed its text before the acknowledgement: %s" % own)
    if "[b]" in line["shown"] or ":-)" in line["shown"]:
        raise Failure("tags or smiley code shown as text: %r" % line["shown"])
    checks = {
        "bold": runs_where(line, lambda r: r["bold"] and "Zauberwort" in r["text"]),
        "smiley": runs_where(line, lambda r: r["picture"]),
        "link": runs_where(line, lambda r: r["link"] and "example.org" in r["text"]),
    }
    missing = [k for k, v in checks.items() if not v]
    if missing:
        raise Failure("m2's line lacks %s: %s" % (missing, line["ranges"]))
    if runs_where(line, lambda r: r["bold"] and "example.org" in r["text"]):
        raise Failure("the bold run goes on past its tag: %s" % line["ranges"])

    captured = wire.stop()
    if b"CRYPTED_" not in captured or b"MSGOK" not in captured:
        raise Failure("the wire carried no CRYPTED_ line or no MSGOK (%d bytes)" % len(captured))
    if b"Zauberwort" in captured:
        raise Failure("the text crossed the wire in the clear")
    if m1.found("box") or m2.found("box"):
        raise Failure("boxes: %s %s" % (m1.found("box"), m2.found("box")))


def stopped(s):
    """The peer is stopped: the send times out after 30 s on the real clock
    with one box, and the text stays in the input box, unlocked."""
    m1, m2 = s.member("m1"), s.member("m2")
    s.login(m1, m2)
    chat = open_chat(m1, m2)
    say(m1, chat, "noch wach?", [m2])
    os.kill(m2.pid, signal.SIGSTOP)
    try:
        text = "bist du noch da?"
        since = m1.mark()
        sent = m1.command("say %s %s" % (chat, text))
        if not sent["ok"]:
            raise Failure("m1 could not send: %s" % m1.found("error", since))
        box = m1.expect("box", 40, since, title="Verbindungsfehler")
        waited = box["t"] - sent["t"]
        print("    the box came after %.2f s" % (waited / 1000))
        if box["text"] != NOT_SENT_PROBABLY or not TIMEOUT_RANGE[0] <= waited <= TIMEOUT_RANGE[1]:
            raise Failure("box after %d ms: %s" % (waited, box))
        window = [c for c in chats(m1) if c["chatid"] == chat]
        if not window or window[0]["input"] != text or window[0]["locked"]:
            raise Failure("m1's window after the time-out: %s" % window)
        if any(text in e["text"] for e in m1.found("line", since)):
            raise Failure("m1 showed the text that was not acknowledged")
        if len(m1.found("box", since)) != 1:
            raise Failure("boxes: %s" % m1.found("box", since))
    finally:
        os.kill(m2.pid, signal.SIGCONT)


def conference(s, kill_host=True):
    """m1 opens a chat with m2, m2 invites m3; everybody's line reaches the
    others. With kill_host, m1 (the primary host) is killed: m2 takes over,
    m3 becomes the secondary host, and the chat goes on."""
    m1, m2, m3 = s.member("m1"), s.member("m2"), s.member("m3")
    s.login(m1, m2, m3)
    chat = open_chat(m1, m2)
    since = {m.name: m.mark() for m in (m1, m2, m3)}
    m2.must("invite %s m3" % chat)
    expect_hosts(m3, 20, since["m3"], "m1", "m2", ["m1", "m2"])
    expect_hosts(m1, 10, since["m1"], "m1", "m2", ["m2", "m3"])
    expect_hosts(m2, 10, since["m2"], "m1", "m2", ["m1", "m3"])
    lines = []
    for m, others in ((m3, [m1, m2]), (m2, [m1, m3]), (m1, [m2, m3])):
        text = "Zeile von %s vor der Übergabe" % m.nick
        say(m, chat, text, others)
        lines.append(text)
    if not kill_host:
        return chat, lines
    since = {m.name: m.mark() for m in (m2, m3)}
    os.kill(m1.pid, signal.SIGKILL)
    started = time.monotonic()
    expect_hosts(m2, 10, since["m2"], "m2", "m3", ["m3"])
    expect_hosts(m3, 10, since["m3"], "m2", "m3", ["m2"])
    print("    hand-over after %.2f s" % (time.monotonic() - started))
    say(m3, chat, "Zeile von m3 nach der Übergabe", [m2])
    say(m2, chat, "Zeile von m2 nach der Übergabe", [m3])
    # m3 closes its window: m2 is left alone, as the primary host of a chat
    # that is no longer connected.
    since = m2.mark()
    m3.must("leave %s" % chat)
    left = expect_where(m2, "line", 10, since, lambda e: e["system"] and "m3" in e["text"],
                        "saying that m3 left")
    if "hat die Unterhaltung verlassen." not in left["text"]:
        raise Failure("m2's line: %s" % left)
    expect_where(m2, "hosts", 10, since,
                 lambda e: e["members"] == [] and not e["connected"] and e["primary"] == "m2",
                 "without members")
    return chat, lines


def history(s):
    """Every line of a conference reaches the histories of all three; m3,
    restarted, shows them in the viewer and exports them as HTML."""
    chat, lines = conference(s, kill_host=False)
    for member in ("m1", "m2", "m3"):
        for nick in ("m1", "m2", "m3"):
            if nick == member:
                continue
            kept = s.history(member, nick)
            missing = [t for t in lines if t not in kept]
            if missing:
                raise Failure("%s's history of %s lacks %s:\n%s" % (member, nick, missing, kept))
    s.restart(s.members["m3"])
    m3 = s.member("m3")
    m3.must("login")
    m3.must("wait loggedin 5 nick=m3")
    m3.must("refresh")
    if not until(lambda: "m1" in {n["nick"] for n in test_setup.nodes(m3)}, 10, 0.2):
        raise Failure("the restarted m3 does not list m1")
    since = m3.mark()
    m3.must("history m1")
    viewer = m3.expect("history", 5, since, nick="m1")
    missing = [t for t in lines if t not in viewer["text"]]
    if missing or viewer["caption"] != "m1 - Chatverlauf":
        raise Failure("the viewer lacks %s: %s" % (missing, viewer))
    page = os.path.join(s.work, "m1-verlauf.htm")
    m3.must("export m1 %s" % page)
    with open(page, "rb") as f:
        html = f.read().decode("utf-8", errors="replace")
    missing = [t for t in lines if t not in html]
    if missing or "<script" in html.lower():
        raise Failure("the export lacks %s:\n%s" % (missing, html[:2000]))
    if shutil.which("xmllint"):
        done = subprocess.run(["xmllint", "--html", "--noout", page], capture_output=True,
                              text=True, timeout=20)
        if done.returncode != 0:
            raise Failure("xmllint: %s" % done.stderr)


def program(s):
    """The program itself is m2: its home holds the account for the
    automatic log-in (kept there by a harness with that home), it runs
    offscreen in m2's namespace and answers m1's chat; its history keeps
    m1's line."""
    m2 = s.member("m2")
    m2.must("remember")
    s.restart(m2)
    home = os.path.join(s.work, "m2")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home,
               XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
               XDG_STATE_HOME=home + "/.local/state", XDG_RUNTIME_DIR=home + "/.run",
               QVL_LOCAL_ADDRESS=netns("addr", s.run, "m2"))
    err = open(os.path.join(s.work, "program.err"), "w")
    proc = subprocess.Popen([test_members.NETNS, "exec", s.run, "m2", "timeout", "100", PROGRAM],
                            stdin=subprocess.DEVNULL, stdout=err, stderr=err, env=env)
    s.program = proc
    if not until(lambda: "m2" in s.online(), 20, 0.2):
        raise Failure("the program did not log in: %s" % s.online())
    m1 = s.member("m1")
    m1.must("login")
    m1.must("wait loggedin 5 nick=m1")
    if not until(lambda: "m2" in {n["nick"] for n in test_setup.nodes(m1)}, 10, 0.2):
        raise Failure("m1 does not list the program")
    since = m1.mark()
    m1.must("chat m2")
    chat = expect_hosts(m1, 20, since, "m1", "m2", ["m2"])["chatid"]
    text = "Hallo Programm"
    since = m1.mark()
    m1.must("say %s %s" % (chat, text))
    m1.expect("msgok", 10, since, chatid=chat, nick="m2", value=True)
    expect_line(m1, 5, since, "m1", text)
    if not until(lambda: text in s.history("m2", "m1"), 5, 0.1):
        raise Failure("the program's history of m1: %r" % s.history("m2", "m1"))
    proc.terminate()
    if proc.wait(15) != 0:
        raise Failure("the program ended with %s" % proc.returncode)


SCENARIOS = {
    "private": (("m1", "m2"), private),
    "stopped": (("m1", "m2"), stopped),
    "conference": (("m1", "m2", "m3"), conference),
    "history": (("m1", "m2", "m3"), history),
    "program": (("m1", "m2"), program),
}


def main(scenario):
    names, play = SCENARIOS[scenario]
    if subprocess.run([test_members.NETNS, "check"]).returncode != 0:
        return 77
    # Only the private chat looks at the wire.
    if scenario == "private" and not shutil.which("tcpdump"):
        return 77
    return test_setup.run_scenario("chat", scenario, len(names),
                                   lambda run, work: ChatRun(run, work, list(names)), play)


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[3] not in SCENARIOS:
        sys.exit(__doc__)
    test_members.BINARY = os.path.abspath(sys.argv[1])
    PROGRAM = os.path.abspath(sys.argv[2])
    sys.exit(main(sys.argv[3]))
