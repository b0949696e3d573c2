#!/usr/bin/python3
"""Connection set-up between member harnesses in network namespaces, one
scenario per run (tests/e2e/README.md, "The set-up test"):

  test_setup.py QVL_MEMBER_BINARY SCENARIO

SCENARIO: direct, callback, lan, glare, authorization, drop. The blocked
paths are nftables rules inside the members' namespaces; the LAN route puts
two members behind a third one that translates their addresses. Exits 77
(skipped) where namespaces or nftables are missing, 1 on the first check
that fails. Every wait is bounded; the namespaces, their processes and files
are removed at the end, also when a check fails or the test is stopped.
"""
import os
import shutil
import subprocess
import sys
import time

import test_members
from test_members import Failure, netns

CONFIG = os.path.join(".config", "Quorvel", "Dovadarav", "settings.ini")
ASK = ("Sie sind nicht autorisiert eine Verbindung zu ''%s'' herzustellen.\r\n"
       "Möchten Sie eine Autorisierung anfordern?")
AUTHORIZE = "''%s'' will mit Ihnen Verbindung aufnehmen.\r\nMöchten Sie ''%s'' autorisieren?"
FAILED = "Es konnte keine Verbindung zu ''%s'' hergestellt werden."
# The address range of the LAN behind the translating member.
LAN = "192.168.77."


def nft(run, name, rules):
    """Loads an nftables rule set into a member's namespace."""
    done = subprocess.run(["ip", "netns", "exec", netns("ns", run, name), "nft", "-f", "-"],
                          input=rules, capture_output=True, text=True, timeout=20)
    if done.returncode != 0:
        raise Failure("nft in %s: %s" % (name, done.stderr.strip()))


def resets(run, name):
    """The packets the counter of the member's rule set has seen."""
    out = subprocess.run(["ip", "netns", "exec", netns("ns", run, name), "nft", "list", "ruleset"],
                         capture_output=True, text=True, timeout=20).stdout
    return sum(int(w.split()[1]) for w in out.split("counter")[1:])


def ip(run, name, *args):
    subprocess.run(["ip", "-n", netns("ns", run, name), *args], check=True, timeout=20,
                   capture_output=True)


class SetupRun(test_members.Scenario):
    """The server and the members NAMES of one run; members log in in the
    order given to login()."""

    def __init__(self, run, work, names):
        super().__init__(run, work)
        self.names = names
        self.host = None

    def start(self):
        test_members.MEMBERS = self.names
        self.host = self.start_server()

    def member(self, name, address=None, settings=""):
        """Starts a harness; settings: lines for its settings.ini."""
        if settings:
            path = os.path.join(self.work, name, CONFIG)
            os.makedirs(os.path.dirname(path), mode=0o700)
            with open(path, "w") as f:
                f.write(settings)
        m = test_members.Member(self.run, name, self.work, self.host, address)
        self.members[name] = m
        return m

    def login(self, *members):
        """Logs in in this order; then each lists every other one."""
        for m in members:
            m.must("login")
            m.must("wait loggedin 5 nick=%s" % m.nick)
        for m in members:
            m.must("refresh")
            others = {o.nick for o in members if o is not m}
            if not test_members.until(lambda: others <= {n["nick"] for n in nodes(m)}, 10, 0.2):
                raise Failure("%s does not list %s" % (m.name, others))

    def key(self, m, nick):
        since = m.mark()
        m.must("key %s" % nick)
        return m.expect("key", 5, since)

    def equal_keys(self, a, b):
        ka, kb = self.key(a, b.nick), self.key(b, a.nick)
        if ka["length"] != 64 or ka["sha256"] != kb["sha256"]:
            raise Failure("keys: %s / %s" % (ka, kb))
        return ka, kb

    @staticmethod
    def steps(m, nick, since=0):
        """The key agreement steps the member's attempts to nick went through."""
        return [e["step"] for e in m.found("attempt", since, nick=nick)]


def nodes(m):
    """The other members' nodes of m's tree."""
    since = m.mark()
    m.must("members")
    dump = m.expect("members", 5, since)
    return [n for g in dump["groups"] for n in g["nodes"] if not n["own"]]


def connect_and_agree(s, a, b, seconds=20):
    """a opens a chat with b; both show the chat and store the key."""
    since = {m.name: m.mark() for m in (a, b)}
    a.must("connect %s" % b.nick, seconds)
    a.expect("chat", seconds, since[a.name], nick=b.nick)
    b.expect("chat", seconds, since[b.name], nick=a.nick)
    return s.equal_keys(a, b)


# ---- the scenarios ---------------------------------------------------------

def direct(s):
    m1, m2 = s.member("m1"), s.member("m2")
    s.login(m1, m2)
    started = time.monotonic()
    connect_and_agree(s, m1, m2)
    print("    agreed after %.2f s" % (time.monotonic() - started))
    states = [e["state"] for e in m1.found("attempt", nick="m2")]
    if states[0] != "START_CONNECTING" or "CONNECTED" not in states:
        raise Failure("m1's attempt went through %s" % states)
    if s.steps(m1, "m2").count("basics") != 1 or m1.found("box") or m2.found("box"):
        raise Failure("one key agreement without boxes expected")


def callback(s):
    """m2's port 1500 resets m1's connections; m3 holds a connection to m2
    and relays m1's request for a call-back."""
    m1, m2, m3 = s.member("m1"), s.member("m2"), s.member("m3")
    nft(s.run, "m2", """
table inet qvl {
    chain input {
        type filter hook input priority 0;
        ip saddr %s tcp dport 1500 counter reject with tcp reset
    }
}
""" % m1.address)
    # m3 comes after m2 and announces itself to it; m1 comes last, and its
    # own announcement to m2 is reset.
    s.login(m2, m3, m1)
    connect_and_agree(s, m1, m2)
    if s.steps(m1, "m2").count("basics") != 1:
        raise Failure("key agreements: %s" % s.steps(m1, "m2"))
    # Called back, not relayed: the direct request was reset, and no relay
    # was taken.
    if any(e["router"] for e in m1.found("attempt", nick="m2")) or not resets(s.run, "m2"):
        raise Failure("m1's attempt: %s" % m1.found("attempt", nick="m2"))
    if m1.found("box") or m2.found("box"):
        raise Failure("boxes: %s %s" % (m1.found("box"), m2.found("box")))


def lan(s):
    """m3 and m4 sit in a LAN behind m2, which translates their addresses and
    forwards port 1500 to m3: m1 reaches m3 at m4's public address, is
    refused, and m3 makes m4 call back."""
    m1 = s.member("m1")
    router = netns("addr", s.run, "m2")
    # The bridge of the run's namespaces lives in its hub namespace.
    lan_bridge, hub = "qvllan%s" % s.run, "qvl-e2e-%s-hub" % s.run
    subprocess.run(["ip", "-n", hub, "link", "add", lan_bridge, "type", "bridge"], check=True)
    subprocess.run(["ip", "-n", hub, "link", "set", lan_bridge, "up"], check=True)
    subprocess.run(["ip", "-n", hub, "link", "add", "lan", "type", "veth", "peer", "name",
                    "lan0", "netns", netns("ns", s.run, "m2")], check=True)
    subprocess.run(["ip", "-n", hub, "link", "set", "lan", "master", lan_bridge, "up"], check=True)
    ip(s.run, "m2", "addr", "add", LAN + "1/24", "dev", "lan0")
    ip(s.run, "m2", "link", "set", "lan0", "up")
    subprocess.run(["ip", "netns", "exec", netns("ns", s.run, "m2"), "sysctl", "-qw",
                    "net.ipv4.ip_forward=1"], check=True)
    for i, name in ((13, "m3"), (14, "m4")):
        subprocess.run(["ip", "-n", hub, "link", "set", name, "master", lan_bridge], check=True)
        ip(s.run, name, "addr", "flush", "dev", "eth0")
        ip(s.run, name, "addr", "add", LAN + "%d/24" % i, "dev", "eth0")
        ip(s.run, name, "route", "add", "default", "via", LAN + "1")
    nft(s.run, "m2", """
table ip qvl {
    chain prerouting {
        type nat hook prerouting priority -100;
        iifname "eth0" tcp dport 1500 dnat to %s13
    }
    chain postrouting {
        type nat hook postrouting priority 100;
        oifname "eth0" ip saddr %s0/24 masquerade
    }
}
""" % (LAN, LAN))
    m3, m4 = s.member("m3", LAN + "13"), s.member("m4", LAN + "14")
    s.login(m3, m4, m1)
    listed = {n["nick"]: n["address"] for n in nodes(m1)}
    if listed.get("m3") != router or listed.get("m4") != router:
        raise Failure("m1 lists %s, not both at %s" % (listed, router))
    ka, kb = connect_and_agree(s, m1, m4)
    states = [e["state"] for e in m1.found("attempt", nick="m4")]
    if "FORWARD_BROADCAST_TO_NEW" not in states or states[-1] != "CONNECTED":
        raise Failure("m1's attempt went through %s" % states)
    if ka["address"] != router:
        raise Failure("m1 keeps m4's key under %s" % ka["address"])


def glare(s):
    m1, m2 = s.member("m1"), s.member("m2")
    s.login(m1, m2)
    marks = s.marks()
    m1.send("connect m2")
    m2.send("connect m1")
    for a, b in ((m1, m2), (m2, m1)):
        a.expect("done", 20, marks[a.name], command="connect")
        b.expect("chat", 20, marks[b.name], nick=a.nick)
    s.equal_keys(m1, m2)
    chats = {m.name: {e["chatid"] for e in m.found("chat", marks[m.name])} for m in (m1, m2)}
    if len(chats["m1"]) != 1 or chats["m1"] != chats["m2"]:
        raise Failure("chat ids: %s" % chats)
    if not m2.found("attempt", marks["m2"], nick="m1"):
        print("    (m2's attempt came after m1's chat stood)")
    if m1.found("box") or m2.found("box"):
        raise Failure("boxes: %s %s" % (m1.found("box"), m2.found("box")))


def authorization(s):
    m1 = s.member("m1")
    m2 = s.member("m2", settings="[ClientRelationship]\nBlockUnknown=1\nAllowAuth=1\n")
    s.login(m1, m2)
    m1.must("answer Autorisierung yes")
    m2.must("answer Autorisierung yes")
    since = m1.mark()
    # The granted authorization starts a new attempt, which agrees the key.
    connect_and_agree(s, m1, m2)
    m1.expect("attempt", 1, since, nick="m2", step="authorization")
    boxes = {m.name: [(b["title"], b["text"], b["answer"]) for b in m.found("box")]
             for m in (m1, m2)}
    want = {"m1": [("Autorisierung", ASK % "m2", 6)],
            "m2": [("Autorisierung", AUTHORIZE % ("m1", "m1"), 6)]}
    if boxes != want:
        raise Failure("boxes: %s" % boxes)


def drop(s):
    """m2 drops every packet that reaches it: m1's attempt ends at its
    deadline with one box. m1's clock is moved on to it."""
    m1, m2 = s.member("m1"), s.member("m2")
    s.login(m1, m2)
    nft(s.run, "m2", """
table inet qvl {
    chain input {
        type filter hook input priority 0;
        iifname "eth0" drop
    }
}
""")
    since = m1.mark()
    m1.must("connect m2", 45)
    # Without a connection from the log-in the request itself waited longer
    # than the attempt may, and the box came meanwhile.
    if not m1.found("box", since):
        # The deadline counts whole seconds of the clock: 28 s and the time
        # since the attempt began stay below 30.
        m1.must("advance 28")
        time.sleep(0.5)
        if m1.found("box", since):
            raise Failure("a box before the deadline: %s" % m1.found("box", since))
        m1.must("advance 3")
    box = m1.expect("box", 5, since)
    if box["title"] != "Verbindungsfehler" or box["text"] != FAILED % "m2":
        raise Failure("m1's box: %s" % box)
    m1.expect("attemptended", 1, since, nick="m2")
    time.sleep(1)
    if len(m1.found("box", since)) != 1:
        raise Failure("m1 showed %s" % m1.found("box", since))


SCENARIOS = {
    "direct": (("m1", "m2"), direct),
    "callback": (("m1", "m2", "m3"), callback),
    "lan": (("m1", "m2", "m3", "m4"), lan),
    "glare": (("m1", "m2"), glare),
    "authorization": (("m1", "m2"), authorization),
    "drop": (("m1", "m2"), drop),
}


def run_scenario(kind, name, count, make, play):
    """A run whose members start before play, with an "ok" line and its time
    when it passes (see test_members.run_in_namespaces)."""
    def started(s):
        s.start()
        began = time.monotonic()
        play(s)
        print("ok - %s (%.1f s)" % (name, time.monotonic() - began), flush=True)

    return test_members.run_in_namespaces(kind, count, make, started)


def main(scenario):
    names, play = SCENARIOS[scenario]
    if subprocess.run([test_members.NETNS, "check"]).returncode != 0 or not shutil.which("nft"):
        return 77
    members = [n for n in names if not (scenario == "lan" and n == "m2")]
    return run_scenario("setup", scenario, len(names),
                        lambda run, work: SetupRun(run, work, members), play)


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[2] not in SCENARIOS:
        sys.exit(__doc__)
    test_members.BINARY = os.path.abspath(sys.argv[1])
    sys.exit(main(sys.argv[2]))
