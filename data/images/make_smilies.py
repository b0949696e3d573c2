#!/usr/bin/python3
"""Draws the 28 smiley pictures of the chat and writes them as GIF files.

    make_smilies.py [OUTDIR]      (default: ../share/smilies beside this script)

smiley01.gif to smiley28.gif follow the order of the chat's smiley table
(smiley01 is ":-)", smiley28 "==)"). Each face is drawn from shapes in a
15-unit grid, rendered eight times larger and box-filtered down to 15 x 15
pixels (the canvas of make_images.py), then laid on white and reduced to a
palette. GIF knows only full transparency: pixels less than half covered
become the transparent colour, the others keep their colour over white, the
chat's background.
"""

import os
import sys

from PIL import Image

sys.dont_write_bytecode = True  # no cache folder among the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_images import Canvas, darker, rgba  # noqa: E402

SIZE = 15
C = 7.5  # the centre of the grid

YELLOW = (255, 206, 46)
RED_FACE = (236, 84, 58)
INK = (74, 52, 20)
WHITE = (255, 255, 255)
RED = (214, 40, 48)
PINK = (240, 120, 140)
TONGUE = (232, 96, 110)
BLUE = (70, 150, 230)
GREEN = (36, 140, 60)
BLUSH = (246, 130, 110, 170)
GLASS = (30, 34, 44)


# --- parts ---------------------------------------------------------------------

def face(c, fill=YELLOW):
    c.circle(C, C, 7.2, darker(fill, 0.62))
    c.circle(C, C, 6.3, fill)
    c.ellipse((3.6, 2.0, 8.2, 4.6), (255, 255, 255, 90))


def chord(c, box, start, end, colour):
    c.draw.chord(c.p(*box), start, end, fill=rgba(colour))


def eyes(c, y=5.9, r=0.95, dx=2.4):
    c.circle(C - dx, y, r, INK)
    c.circle(C + dx, y, r, INK)


def tall_eyes(c):
    c.ellipse((4.4, 4.3, 6.0, 7.5), INK)
    c.ellipse((9.0, 4.3, 10.6, 7.5), INK)


def wink(c, left=True):
    """One eye closed as a small arc, the other open."""
    x = C - 2.4 if left else C + 2.4
    c.arc(x, 6.6, 1.3, 200, 340, INK, 0.9)
    c.circle(C + 2.4 if left else C - 2.4, 5.9, 0.95, INK)


def smile(c, width=1.1):
    c.arc(C, 7.6, 3.6, 25, 155, INK, width)


def grin(c):
    """An open laughing mouth with teeth."""
    chord(c, (3.6, 5.8, 11.4, 12.4), 0, 180, INK)
    chord(c, (4.6, 6.6, 10.4, 9.6), 0, 180, WHITE)


def flat_mouth(c, y=10.4, x0=5.0, x1=10.0):
    c.stroke([(x0, y), (x1, y)], INK, 1.0)


def brows_angry(c):
    c.stroke([(3.7, 3.6), (6.3, 4.9)], INK, 0.9)
    c.stroke([(11.3, 3.6), (8.7, 4.9)], INK, 0.9)


def tear(c, x, y):
    c.polygon([(x, y - 1.6), (x - 0.9, y + 0.2), (x + 0.9, y + 0.2)], BLUE)
    c.circle(x, y + 0.3, 0.9, BLUE)


def heart(c, x, y, s, colour=RED):
    c.circle(x - 0.55 * s, y - 0.3 * s, 0.62 * s, colour)
    c.circle(x + 0.55 * s, y - 0.3 * s, 0.62 * s, colour)
    c.polygon([(x - 1.15 * s, y - 0.1 * s), (x + 1.15 * s, y - 0.1 * s), (x, y + 1.2 * s)], colour)


def cross(c, x, y, r, colour=INK, width=0.9):
    c.stroke([(x - r, y - r), (x + r, y + r)], colour, width)
    c.stroke([(x - r, y + r), (x + r, y - r)], colour, width)


def dollar(c, x, y):
    c.arc(x, y - 0.75, 0.8, 90, 360, GREEN, 0.7)
    c.arc(x, y + 0.75, 0.8, 270, 540, GREEN, 0.7)
    c.stroke([(x, y - 2.2), (x, y + 2.2)], GREEN, 0.5)


def question(c, x, y, colour=INK):
    c.arc(x, y - 1.0, 1.0, 180, 405, colour, 0.8)
    c.stroke([(x + 0.65, y - 0.3), (x, y + 0.3), (x, y + 0.8)], colour, 0.8)
    c.circle(x, y + 1.9, 0.5, colour)


# --- the faces, in table order --------------------------------------------------

def happy(c):
    face(c)
    eyes(c)
    smile(c)


def sad(c):
    face(c)
    eyes(c)
    c.arc(C, 13.2, 3.6, 215, 325, INK, 1.1)


def winking(c):
    face(c)
    wink(c)
    smile(c)


def evil(c):
    face(c)
    brows_angry(c)
    eyes(c, y=6.4, r=0.85)
    c.arc(C, 6.6, 4.0, 30, 150, INK, 1.2)
    c.stroke([(3.9, 8.7), (4.6, 8.2)], INK, 0.9)
    c.stroke([(11.1, 8.7), (10.4, 8.2)], INK, 0.9)


def laughing(c):
    face(c)
    tall_eyes(c)
    grin(c)


def cool(c):
    face(c)
    c.rect((2.6, 4.3, 7.0, 7.2), GLASS, 1.0)
    c.rect((8.0, 4.3, 12.4, 7.2), GLASS, 1.0)
    c.stroke([(6.8, 5.0), (8.2, 5.0)], GLASS, 0.7)
    c.ellipse((3.4, 4.8, 5.0, 5.8), (255, 255, 255, 120))
    smile(c)


def crying(c):
    face(c)
    c.arc(C - 2.4, 5.0, 1.3, 20, 160, INK, 0.9)
    c.arc(C + 2.4, 5.0, 1.3, 20, 160, INK, 0.9)
    c.arc(C, 13.2, 3.4, 215, 325, INK, 1.1)
    tear(c, 4.4, 8.8)


def kiss(c):
    face(c)
    wink(c, left=False)
    c.circle(8.4, 10.2, 1.3, RED)
    c.circle(8.4, 10.2, 0.5, darker(RED))
    heart(c, 12.2, 10.4, 1.0, PINK)


def tongue(c):
    face(c)
    eyes(c)
    flat_mouth(c, y=9.4, x0=4.6, x1=10.4)
    chord(c, (6.0, 7.4, 10.0, 12.6), 0, 180, TONGUE)
    c.stroke([(8.0, 9.8), (8.0, 11.0)], darker(TONGUE), 0.5)


def surprised(c):
    face(c)
    c.circle(C - 2.4, 5.6, 1.1, INK)
    c.circle(C + 2.4, 5.6, 1.1, INK)
    c.ellipse((5.7, 8.3, 9.3, 12.4), INK)
    c.ellipse((6.5, 9.1, 8.5, 11.6), darker(RED, 0.8))


def neutral(c):
    face(c)
    eyes(c)
    flat_mouth(c)


def annoyed(c):
    face(c)
    c.stroke([(3.6, 6.0), (6.4, 6.0)], INK, 1.0)
    c.stroke([(8.6, 6.0), (11.4, 6.0)], INK, 1.0)
    c.circle(C, 9.4, 0.7, INK)
    flat_mouth(c, y=11.0, x0=6.0, x1=9.0)


def skeptical(c):
    face(c)
    eyes(c)
    c.stroke([(4.6, 11.0), (10.6, 9.2)], INK, 1.0)


def devil(c):
    face(c, RED_FACE)
    horn = darker(RED_FACE, 0.55)
    c.polygon([(2.4, 1.0), (3.4, 4.6), (5.4, 3.2)], horn)
    c.polygon([(12.6, 1.0), (11.6, 4.6), (9.6, 3.2)], horn)
    brows_angry(c)
    eyes(c, y=6.5, r=0.85)
    smile(c, 1.2)


def ashamed(c):
    face(c)
    c.arc(C - 2.4, 6.0, 1.2, 20, 160, INK, 0.8)
    c.arc(C + 2.4, 6.0, 1.2, 20, 160, INK, 0.8)
    c.ellipse((2.2, 7.6, 5.2, 9.6), BLUSH)
    c.ellipse((9.8, 7.6, 12.8, 9.6), BLUSH)
    c.arc(C, 12.6, 2.2, 220, 320, INK, 0.9)


def confused_eyes(c):
    face(c)
    c.circle(4.9, 6.0, 0.7, INK)
    c.circle(10.1, 5.6, 1.9, INK)
    c.circle(10.1, 5.6, 1.1, WHITE)
    c.circle(10.1, 5.6, 0.6, INK)
    c.circle(C, 10.4, 1.0, INK)


def sighing(c):
    face(c)
    c.arc(C - 2.4, 5.2, 1.3, 30, 150, INK, 0.8)
    c.arc(C + 2.4, 5.2, 1.3, 30, 150, INK, 0.8)
    c.ellipse((5.6, 8.8, 8.4, 11.4), INK)
    c.circle(11.6, 11.6, 1.4, (210, 225, 240))
    c.circle(13.2, 10.0, 0.9, (210, 225, 240))


def sealed(c):
    face(c)
    eyes(c)
    c.stroke([(4.4, 10.2), (10.6, 10.2)], INK, 0.9)
    for x in (5.6, 7.5, 9.4):
        cross(c, x, 10.2, 0.8, INK, 0.7)


def each_eye(draw, dx=2.4):
    for x in (C - dx, C + dx):
        draw(x)


def dizzy(c):
    face(c)
    each_eye(lambda x: cross(c, x, 5.8, 1.1))
    smile(c)


def angry(c):
    face(c, RED_FACE)
    brows_angry(c)
    eyes(c, y=6.5, r=0.85)
    c.arc(C, 13.6, 3.6, 220, 320, INK, 1.2)


def greedy(c):
    face(c)
    each_eye(lambda x: dollar(c, x, 5.8), 2.5)
    smile(c)


def in_love(c):
    face(c)
    each_eye(lambda x: heart(c, x, 5.9, 1.35), 2.5)
    smile(c)


def puzzled(c):
    face(c)
    eyes(c)
    c.stroke([(4.2, 10.6), (5.7, 9.6), (7.5, 10.6), (9.3, 9.6), (10.8, 10.6)], INK, 0.9)


def staring(c):
    face(c)
    for x in (C - 2.5, C + 2.5):
        c.circle(x, 5.8, 1.7, INK)
        c.circle(x, 5.8, 1.0, YELLOW)
    flat_mouth(c, y=10.6, x0=5.6, x1=9.4)


def clueless(c):
    face(c)
    eyes(c, y=7.0)
    flat_mouth(c, y=10.8, x0=5.6, x1=9.4)
    question(c, 3.4, 2.6, BLUE)
    question(c, 11.6, 2.6, BLUE)


def glad(c):
    face(c)
    c.arc(C - 2.4, 6.6, 1.4, 200, 340, INK, 1.0)
    c.arc(C + 2.4, 6.6, 1.4, 200, 340, INK, 1.0)
    c.arc(C, 7.4, 3.0, 30, 150, INK, 1.0)


def wink_grin(c):
    face(c)
    wink(c)
    grin(c)


def content(c):
    face(c)
    for dy in (5.0, 6.6):
        c.stroke([(3.8, dy), (6.2, dy)], INK, 0.7)
        c.stroke([(8.8, dy), (11.2, dy)], INK, 0.7)
    smile(c)


FACES = [happy, sad, winking, evil, laughing, cool, crying, kiss, tongue, surprised, neutral,
         annoyed, skeptical, devil, ashamed, confused_eyes, sighing, sealed, dizzy, angry, greedy,
         in_love, puzzled, staring, clueless, glad, wink_grin, content]

TRANSPARENT = 255


def to_gif(picture):
    """A palette picture: colours over white, index 255 where mostly uncovered."""
    alpha = picture.getchannel("A")
    flat = Image.alpha_composite(Image.new("RGBA", picture.size, WHITE + (255,)), picture).convert("RGB")
    indexed = flat.quantize(colors=TRANSPARENT, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    palette = indexed.getpalette()[:TRANSPARENT * 3]
    palette += [0] * (TRANSPARENT * 3 - len(palette)) + [255, 0, 255]
    indexed.putpalette(palette)
    pixels = indexed.load()
    covered = alpha.load()
    for y in range(picture.height):
        for x in range(picture.width):
            if covered[x, y] < 128:
                pixels[x, y] = TRANSPARENT
    return indexed


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "share", "smilies")
    os.makedirs(out, exist_ok=True)
    for number, paint in enumerate(FACES, 1):
        c = Canvas(SIZE, SIZE)
        paint(c)
        to_gif(c.result()).save(os.path.join(out, "smiley%02d.gif" % number), transparency=TRANSPARENT)


if __name__ == "__main__":
    main()
