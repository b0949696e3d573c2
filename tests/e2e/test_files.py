#!/usr/bin/python3
"""File transfers between member harnesses in network namespaces, one
scenario per run (tests/e2e/README.md, "The file-transfer test"):

  test_files.py QVL_MEMBER_BINARY SCENARIO

SCENARIO: big, abortsender, abortreceiver, refused, executable, stalled,
diskfull.
m1 opens a private chat with m2 and offers a file by dropping it on that
chat window; it goes beside the chat's connection. Exits 77
(skipped) where namespaces (or, for "stalled", nftables, for "diskfull",
nsenter) are missing, 1 on
the first check that fails. Every wait is bounded; the namespaces, their
processes and files are removed at the end, also when a check fails.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import time

import test_chat
import test_members
import test_setup
from test_members import Failure

MIB = 1024 * 1024
TRAILER = 37
# The sender's upload budget: [Connection] BandWidthUL in kbit/s, and the
# characters per second it makes.
FAST_KBIT = 16000
SLOW_KBIT = 100
PER_KBIT = 117.1875
DECLINED = "''%s'' hat den Dateitransfer abgelehnt."
RUNNING = ("Es läuft bereits ein Transfer mit ''%s''.\r\n"
           "Sie können immer nur einen Transfer durchführen.")
FAILED = "Es ist ein Fehler beim Dateitransfer mit ''%s'' aufgetreten."
NOT_OPENED = ("Die empfangene Datei ist eine ausführbare Datei und wird nicht geöffnet.\r\n\r\n"
              "Achtung! Ausführbare Dateien können Viren, Trojaner oder anderen schädlichen "
              "Code enthalten!!")


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(MIB), b""):
            digest.update(block)
    return digest.hexdigest()


def make_file(path, size, mode=0o644, head=b""):
    with open(path, "wb") as f:
        f.write(head)
        left = size - len(head)
        while left > 0:
            f.write(os.urandom(min(left, MIB)))
            left -= MIB
    os.chmod(path, mode)
    return path


class FileRun(test_setup.SetupRun):
    def pair(self, sender_kbit, receiver_settings="", chat=True):
        """m1 (with that budget) and m2 logged in; with chat, m1's private chat
        with m2 is open and connected on both sides."""
        m1 = self.member("m1", settings="[Connection]\nBandWidthUL=%d\n" % sender_kbit)
        m2 = self.member("m2", settings=receiver_settings)
        self.login(m1, m2)
        if chat:
            self.open_chat(m1, m2)
        return m1, m2

    def open_chat(self, m1, m2):
        """m1's "Private Nachricht senden" to m2: both windows connected, the
        two sides' keys equal."""
        test_chat.open_chat(m1, m2)
        self.equal_keys(m1, m2)

    def offer(self, m1, m2, path):
        """m1 offers the file; m2's window shows it. Its event."""
        since = m2.mark()
        m1.must("sendfile m2 %s" % path)
        m1.expect("filewindow", 5, nick="m2", sending=True)
        window = m2.expect("filewindow", 20, since, nick="m1", sending=False)
        if window["name"] != os.path.basename(path) or \
                window["length"] != os.path.getsize(path) + TRAILER:
            raise Failure("m2's window: %s" % window)
        return window

    def folder(self, m, name):
        path = os.path.join(self.work, m.name, name)
        os.makedirs(path, exist_ok=True)
        return path


def leftovers(folder):
    return sorted(os.listdir(folder))


def progress(m, since, sending):
    return [e for e in m.found("fileprogress", since, sending=sending)]


def rising(events):
    percents = [e["percent"] for e in events]
    return percents and percents == sorted(percents) and percents[-1] == 100


# ---- the scenarios ---------------------------------------------------------

def big(s):
    """20 MiB accepted into another folder: byte-identical, progress rising
    to 100 % on both sides, the rate within the budget; the received document
    is handed to the desktop."""
    m1, m2 = s.pair(FAST_KBIT)
    source = make_file(os.path.join(s.work, "m1", "data.bin"), 20 * MIB)
    s.offer(m1, m2, source)
    into = s.folder(m2, "incoming")
    marks = s.marks()
    m2.must("acceptfile m1 %s" % into)
    end1 = m1.expect("fileend", 100, marks["m1"], nick="m2")
    end2 = m2.expect("fileend", 100, marks["m2"], nick="m1")
    target = os.path.join(into, "data.bin")
    if end1["result"] != "done" or end2["result"] != "done" or end2["path"] != target:
        raise Failure("ends: %s / %s" % (end1, end2))
    if end2["size"] != 20 * MIB or sha256(target) != sha256(source):
        raise Failure("the received file differs from the sent one")
    if leftovers(into) != ["data.bin"]:
        raise Failure("the folder holds %s" % leftovers(into))
    sent, received = progress(m1, marks["m1"], True), progress(m2, marks["m2"], False)
    if not rising(sent) or not rising(received):
        raise Failure("progress: sent %s, received %s" % (
            [e["percent"] for e in sent][-5:], [e["percent"] for e in received][-5:]))
    m2.expect("opened", 5, marks["m2"], path=target)
    # The rate of the sender's steps, between its first and its last report.
    budget = round(FAST_KBIT * PER_KBIT)
    seconds = (sent[-1]["t"] - sent[0]["t"]) / 1000.0
    rate = (sent[-1]["bytes"] - sent[0]["bytes"]) / seconds
    print("    20 MiB in %.2f s: %.0f bytes/s against a budget of %d bytes/s (%.1f %%), "
          "%d and %d progress reports" % (seconds, rate, budget, 100.0 * rate / budget,
                                          len(sent), len(received)))
    if rate > budget * 1.05:
        raise Failure("the rate %.0f passes the budget %d" % (rate, budget))
    if rate < budget * 0.25:
        raise Failure("the rate %.0f is far below the budget %d" % (rate, budget))
    if m1.found("box") or m2.found("box"):
        raise Failure("boxes: %s %s" % (m1.found("box"), m2.found("box")))


def slow_transfer_running(s, into):
    """m1 sends 1 MiB at a slow budget into m2's folder, where a file of that
    name exists already (replacing it is confirmed); both report progress."""
    m1, m2 = s.pair(SLOW_KBIT)
    source = make_file(os.path.join(s.work, "m1", "keep.bin"), MIB)
    with open(os.path.join(into(m2), "keep.bin"), "wb") as f:
        f.write(b"the bytes of before")
    s.offer(m1, m2, source)
    marks = s.marks()
    m2.must("answer Datei speichern yes")
    m2.must("acceptfile m1 %s" % into(m2))
    m2.expect("fileprogress", 20, marks["m2"], nick="m1")
    m1.expect("fileprogress", 20, marks["m1"], nick="m2")
    return m1, m2, marks


def kept_as_before(folder):
    with open(os.path.join(folder, "keep.bin"), "rb") as f:
        if f.read() != b"the bytes of before":
            raise Failure("the existing file was changed")
    if leftovers(folder) != ["keep.bin"]:
        raise Failure("the folder holds %s" % leftovers(folder))


def aborted(s, by, other, marks):
    """by aborted: other shows the declined box and closes; by ends quietly."""
    box = other.expect("box", 20, marks[other.name], title="Dateitransfer")
    if box["text"] != DECLINED % by.nick:
        raise Failure("%s's box: %s" % (other.name, box))
    other.expect("fileend", 5, marks[other.name], result="aborted")
    time.sleep(1)
    if by.found("box", marks[by.name], title="Dateitransfer"):
        raise Failure("%s showed %s" % (by.name, by.found("box", marks[by.name])))


def abortsender(s):
    into = lambda m: s.folder(m, "incoming")
    m1, m2, marks = slow_transfer_running(s, into)
    # A second offer to the member while this one runs is not made: the
    # chat window says why.
    again = os.path.join(s.work, "m1", "keep.bin")
    if m1.command("sendfile m2 %s" % again)["ok"] or m2.found("filewindow", marks["m2"]):
        raise Failure("a second offer was made while one runs")
    box = m1.expect("box", 5, marks["m1"], title="Dateitransfer")
    if box["text"] != RUNNING % "m2":
        raise Failure("m1's box at the second offer: %s" % box)
    marks["m1"] = m1.mark()
    m1.must("abortfile m2")
    aborted(s, m1, m2, marks)
    kept_as_before(into(m2))


def abortreceiver(s):
    into = lambda m: s.folder(m, "incoming")
    m1, m2, marks = slow_transfer_running(s, into)
    m2.must("abortfile m1")
    aborted(s, m2, m1, marks)
    kept_as_before(into(m2))


def refused(s):
    """Without a private chat there is no window to drop the file on; with
    it, m2 declines the offer and nothing moves."""
    m1, m2 = s.pair(FAST_KBIT, chat=False)
    notes = make_file(os.path.join(s.work, "m1", "notes.txt"), 5000)
    since = m1.mark()
    if m1.command("sendfile m2 %s" % notes)["ok"]:
        raise Failure("a file was offered without a chat window")
    error = m1.expect("error", 5, since, command="sendfile")
    if error["text"] != "no private chat with m2 is open" or m1.found("filewindow", since):
        raise Failure("m1's offer without a chat: %s" % error)
    s.open_chat(m1, m2)
    window = s.offer(m1, m2, notes)
    marks = s.marks()
    m2.must("refusefile m1")
    aborted(s, m2, m1, marks)
    if os.path.exists(window["path"]) or m2.found("fileprogress") or m1.found("fileprogress"):
        raise Failure("a refused file moved")


def executable(s):
    """A script (execute bit, "#!") is received whole and never opened; the
    window says so, at the end and when "Öffnen" is clicked."""
    m1, m2 = s.pair(FAST_KBIT, "[TransWin]\nAutoClose=0\nAutoExecute=-1\n")
    source = make_file(os.path.join(s.work, "m1", "tool"), 3000, 0o755,
                       b"#!/bin/sh\ntouch /tmp/qvl-e2e-ran\n#")
    window = s.offer(m1, m2, source)
    marks = s.marks()
    m2.must("acceptfile m1")
    end = m2.expect("fileend", 20, marks["m2"], nick="m1")
    if end["result"] != "done" or sha256(end["path"]) != sha256(source):
        raise Failure("m2's end: %s" % end)
    box = m2.expect("box", 5, marks["m2"], title="Sicherheitsabfrage")
    if box["text"] != NOT_OPENED:
        raise Failure("m2's box: %s" % box)
    m2.must("openfile m1")
    if len(m2.found("box", marks["m2"], title="Sicherheitsabfrage")) != 2:
        raise Failure("boxes: %s" % m2.found("box", marks["m2"]))
    if m2.found("opened") or os.stat(window["path"]).st_mode & 0o111:
        raise Failure("the script was opened or is executable")


def stalled(s):
    """m1 stops sending in the middle (m2's namespace drops what comes from
    it): m2's transfer fails after the stall time, with the box, and no file
    stands under the name."""
    into = lambda m: s.folder(m, "incoming")
    m1, m2, marks = slow_transfer_running(s, into)
    test_setup.nft(s.run, "m2", """
table inet qvl {
    chain input {
        type filter hook input priority 0;
        iifname "eth0" ip saddr %s drop
    }
}
""" % m1.address)
    time.sleep(1)
    # The stall counts whole seconds of the clock: 31 pass it.
    m2.must("advance 31")
    end = m2.expect("fileend", 10, marks["m2"], nick="m1")
    box = m2.expect("box", 5, marks["m2"], title="Dateitransfer")
    if end["result"] != "failed" or box["text"] != FAILED % "m1":
        raise Failure("m2's end: %s, box %s" % (end, box))
    kept_as_before(into(m2))


def in_member(m, *command, check=True):
    """Runs a command in the member's own mount namespace."""
    return subprocess.run(["nsenter", "-t", str(m.pid), "-m", *command], capture_output=True,
                          text=True, timeout=30, check=check)


def diskfull(s):
    """m2 saves into a small file system of its own (a tmpfs of 1.5 MiB in its
    mount namespace): a 2 MiB offer is not accepted there, with a box; a 1 MiB
    one is, and fails when the disk fills up meanwhile, leaving no file."""
    m1, m2 = s.pair(SLOW_KBIT)
    small = s.folder(m2, "small")
    in_member(m2, "mount", "-t", "tmpfs", "-o", "size=1536k", "tmpfs", small)
    s.offer(m1, m2, make_file(os.path.join(s.work, "m1", "big.bin"), 2 * MIB))
    marks = s.marks()
    if m2.command("acceptfile m1 %s" % small)["ok"]:
        raise Failure("m2 accepted a file larger than the free space")
    box = m2.expect("box", 5, marks["m2"], title="Datei speichern")
    if "nicht genug Platz" not in box["text"] or m1.found("fileprogress", marks["m1"]):
        raise Failure("m2's box: %s" % box)
    m2.must("refusefile m1")
    m1.expect("box", 10, marks["m1"], title="Dateitransfer")
    m1.expect("fileend", 5, marks["m1"], result="aborted")
    s.offer(m1, m2, make_file(os.path.join(s.work, "m1", "small.bin"), MIB))
    marks = s.marks()
    m2.must("acceptfile m1 %s" % small)
    m2.expect("fileprogress", 20, marks["m2"], nick="m1")
    # The rest of the space goes to another file (at most the 1.5 MiB).
    in_member(m2, "dd", "if=/dev/zero", "of=%s/filler" % small, "bs=64k", "count=24",
              check=False)
    end = m2.expect("fileend", 30, marks["m2"], nick="m1")
    box = m2.expect("box", 5, marks["m2"], title="Dateitransfer")
    if end["result"] != "failed" or box["text"] != FAILED % "m1":
        raise Failure("m2's end: %s, box %s" % (end, box))
    left = in_member(m2, "ls", "-A", small).stdout.split()
    if left != ["filler"]:
        raise Failure("the small folder holds %s" % left)


SCENARIOS = {
    "big": big,
    "abortsender": abortsender,
    "abortreceiver": abortreceiver,
    "refused": refused,
    "executable": executable,
    "stalled": stalled,
    "diskfull": diskfull,
}


def main(scenario):
    if subprocess.run([test_members.NETNS, "check"]).returncode != 0:
        return 77
    if scenario == "stalled" and not shutil.which("nft"):
        return 77
    if scenario == "diskfull" and not shutil.which("nsenter"):
        return 77
    return test_setup.run_scenario("files", scenario, 2,
                                   lambda run, work: FileRun(run, work, ("m1", "m2")),
                                   SCENARIOS[scenario])


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[2] not in SCENARIOS:
        sys.exit(__doc__)
    test_members.BINARY = os.path.abspath(sys.argv[1])
    sys.exit(main(sys.argv[2]))
