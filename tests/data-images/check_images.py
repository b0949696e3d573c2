#!/usr/bin/python3
"""Checks the installed pictures against their manifest and their generator.

    check_images.py INSTALLED_DIR SOURCE_DIR GENERATOR
"""

import filecmp
import itertools
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

INSTALLED, SOURCE, GENERATOR = sys.argv[1:4]

BUDDY_KEYS = (
    "LocalUser StateAway2 StateBreak2 StateBusy2 Unwanted2 Friend2 StateInformation2 StateLongAway2 "
    "OfflineUser2 RemoteUser2 StateAway16 StateBreak16 StateBusy16 StateInformation16 StateLongAway16 "
    "RemoteUser16 StateWantChat16 OfflineUser Friend Unwanted StateWantChat StateLongAway StateInformation "
    "StateBusy StateBreak StateAway RemoteUser UnknownState Online Online16 Offline Offline16").split()
TOOLBAR_KEYS = ["Logout", "Login", "Refresh", "Settings", "Info", "Codeboard"]
ANIMATION_KEYS = ["Connect%02d" % i for i in range(1, 8)] + ["ConnectDefault"]
# The close button's resources 101, 102 and 103, in that order.
CLOSE_KEYS = ["CloseNormal", "CloseHover", "ClosePressed"]
# The about box: logo, program icon, the credits' stage, each in the size of its picture box.
ABOUT_PICTURES = [("Logo", (326, 61)), ("Online", (32, 32)), ("CreditsBackground", (328, 198))]

# Pictures that stand for different things side by side (tree, toolbar, tray).
MUST_DIFFER = ["LocalUser", "OfflineUser", "RemoteUser", "StateAway", "StateLongAway", "StateBreak",
               "StateBusy", "StateWantChat", "StateInformation", "UnknownState", "Friend", "Unwanted"]


def read_manifest(folder):
    """{list: [(key, file, (w, h))]} in file order."""
    lists = {}
    with open(os.path.join(folder, "images.txt"), encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split()
            if len(fields) != 4 or "x" not in fields[3]:
                raise ValueError("images.txt:%d: malformed line %r" % (number, line))
            width, height = (int(v) for v in fields[3].split("x"))
            lists.setdefault(fields[0], []).append((fields[1], fields[2], (width, height)))
    return lists


def pixels(path):
    with Image.open(path) as im:
        return im.convert("RGBA").tobytes()


class InstalledPictures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lists = read_manifest(INSTALLED)

    def keys(self, name):
        return [key for key, _, _ in self.lists.get(name, [])]

    def entry(self, name, key):
        return next(e for e in self.lists[name] if e[0] == key)

    def test_image_lists_hold_their_keys_in_order(self):
        self.assertEqual(self.keys("dlgMain.imlBuddyIcons"), BUDDY_KEYS)
        self.assertEqual(self.keys("dlgMain.imlToolbar"), TOOLBAR_KEYS)
        for form in ("dlgConnectingState", "dlgLogin"):
            self.assertEqual(self.keys(form + ".Iml_Animation"), ANIMATION_KEYS)
        self.assertEqual(self.keys("CloseButton.Resources"), CLOSE_KEYS)
        self.assertEqual([(key, size) for key, _, size in self.lists["dlgAbout.Pictures"]], ABOUT_PICTURES)

    def test_every_picture_is_a_valid_png_of_its_size(self):
        pngcheck = shutil.which("pngcheck")
        for name, entries in self.lists.items():
            for key, file, size in entries:
                with self.subTest(list=name, key=key):
                    path = os.path.join(INSTALLED, file)
                    self.assertNotIn("/", file)
                    with Image.open(path) as im:
                        self.assertEqual(im.format, "PNG")
                        im.verify()
                    with Image.open(path) as im:
                        self.assertEqual(im.size, size)
                        self.assertEqual(im.mode, "RGBA")
                    if pngcheck:
                        check = subprocess.run([pngcheck, "-q", path], capture_output=True, text=True)
                        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)

    def test_sizes_follow_the_windows_that_show_them(self):
        sizes = {key: size for key, _, size in self.lists["dlgMain.imlBuddyIcons"]}
        for key, size in sizes.items():
            expected = (32, 32) if key in ("Online", "Offline") else (16, 16)
            self.assertEqual(size, expected, key)
        for _, _, size in self.lists["dlgConnectingState.Iml_Animation"]:
            self.assertEqual(size, (32, 32))
        for _, _, size in self.lists["CloseButton.Resources"]:
            self.assertEqual(size, (16, 16))

    def test_state_and_group_pictures_differ(self):
        files = {key: os.path.join(INSTALLED, self.entry("dlgMain.imlBuddyIcons", key)[1]) for key in MUST_DIFFER}
        frames = [os.path.join(INSTALLED, f) for _, f, _ in self.lists["dlgConnectingState.Iml_Animation"]]
        close = [(k, os.path.join(INSTALLED, f)) for k, f, _ in self.lists["CloseButton.Resources"]]
        for (a, pa), (b, pb) in itertools.combinations(list(files.items()) + list(enumerate(frames)) + close, 2):
            self.assertNotEqual(pixels(pa), pixels(pb), "%s and %s look the same" % (a, b))

    def test_installed_copy_matches_the_sources(self):
        names = sorted(f for f in os.listdir(SOURCE) if f != "images.txt")
        listed = sorted({file for entries in read_manifest(SOURCE).values() for _, file, _ in entries})
        self.assertEqual(names, listed, "pictures in the folder that the manifest does not list, or the reverse")
        _, mismatch, errors = filecmp.cmpfiles(SOURCE, INSTALLED, names + ["images.txt"], shallow=False)
        self.assertEqual(mismatch + errors, [])

    def test_committed_pictures_are_what_the_generator_draws(self):
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([sys.executable, GENERATOR, out], check=True, timeout=120)
            fresh = read_manifest(out)
            self.assertEqual(fresh, read_manifest(SOURCE))
            for entries in fresh.values():
                for key, file, _ in entries:
                    self.assertEqual(pixels(os.path.join(out, file)), pixels(os.path.join(SOURCE, file)),
                                     "%s is out of date: run %s" % (file, GENERATOR))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
