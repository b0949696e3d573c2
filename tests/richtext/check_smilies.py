#!/usr/bin/python3
"""Checks the installed smiley pictures against their sources and their generator.

    check_smilies.py INSTALLED_DIR SOURCE_DIR GENERATOR
"""

import filecmp
import itertools
import os
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

INSTALLED, SOURCE, GENERATOR = sys.argv[1:4]
NAMES = ["smiley%02d.gif" % n for n in range(1, 29)]


def pixels(path):
    with Image.open(path) as im:
        return im.convert("RGBA").tobytes()


class InstalledSmilies(unittest.TestCase):
    def test_exactly_the_28_pictures(self):
        self.assertEqual(sorted(os.listdir(SOURCE)), NAMES)
        self.assertEqual(sorted(os.listdir(INSTALLED)), NAMES)

    def test_each_is_a_gif_of_15_pixels_with_transparency(self):
        for name in NAMES:
            with self.subTest(name=name), Image.open(os.path.join(INSTALLED, name)) as im:
                self.assertEqual(im.format, "GIF")
                self.assertEqual(im.size, (15, 15))
                self.assertIn("transparency", im.info)
                alpha = im.convert("RGBA").getchannel("A")
                self.assertEqual(alpha.getpixel((0, 0)), 0, "the corners are transparent")
                self.assertEqual(alpha.getpixel((7, 7)), 255, "the face is opaque")

    def test_pictures_differ(self):
        for a, b in itertools.combinations(NAMES, 2):
            self.assertNotEqual(pixels(os.path.join(INSTALLED, a)), pixels(os.path.join(INSTALLED, b)),
                                "%s and %s look the same" % (a, b))

    def test_installed_copy_matches_the_sources(self):
        _, mismatch, errors = filecmp.cmpfiles(SOURCE, INSTALLED, NAMES, shallow=False)
        self.assertEqual(mismatch + errors, [])

    def test_committed_pictures_are_what_the_generator_draws(self):
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([sys.executable, GENERATOR, out], check=True, timeout=120)
            self.assertEqual(sorted(os.listdir(out)), NAMES)
            for name in NAMES:
                self.assertEqual(pixels(os.path.join(out, name)), pixels(os.path.join(SOURCE, name)),
                                 "%s is out of date: run %s" % (name, GENERATOR))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
