#!/usr/bin/python3
"""Draws the program's icons and writes them, with their manifest, as PNG files.

    make_images.py [OUTDIR]      (default: ../share/images beside this script)

Every picture is drawn from shapes in a design grid (16 units for the list
icons, 32 for the animation), rendered eight times larger and box-filtered down,
so the result depends on no installed font. The keys ending in "16" are the
variants for tray hosts without alpha blending: same design, but every pixel is
either opaque or transparent.

The manifest images.txt names one picture a line, in the order of its image
list: "<form>.<list> <key> <file> <width>x<height>".
"""

import math
import os
import sys

from PIL import Image, ImageDraw

SUPERSAMPLE = 8

# Online states and their colours: fill, symbol.
GREEN = (47, 168, 79)
YELLOW = (242, 193, 46)
ORANGE = (240, 127, 30)
BLUE = (47, 127, 224)
RED = (217, 48, 48)
PURPLE = (155, 79, 208)
CYAN = (31, 181, 201)
GREY = (154, 163, 173)
DARK_GREY = (110, 118, 128)
PALE = (230, 233, 237)
WHITE = (255, 255, 255)
NAVY = (42, 93, 176)
SLATE = (70, 84, 104)
GOLD = (240, 180, 30)
DOOR = (128, 100, 72)


def darker(colour, factor=0.68):
    return tuple(int(c * factor) for c in colour)


class Canvas:
    """A supersampled RGBA picture addressed in design units."""

    def __init__(self, size, units=16, height=None):
        self.size = size
        self.height = height or size
        self.scale = size * SUPERSAMPLE / units
        self.image = Image.new("RGBA", (size * SUPERSAMPLE, self.height * SUPERSAMPLE), (0, 0, 0, 0))
        self.draw = ImageDraw.Draw(self.image)

    def p(self, *coords):
        return [c * self.scale for c in coords]

    def w(self, width):
        return max(1, round(width * self.scale))

    def circle(self, cx, cy, r, fill):
        self.draw.ellipse(self.p(cx - r, cy - r, cx + r, cy + r), fill=rgba(fill))

    def ellipse(self, box, fill):
        self.draw.ellipse(self.p(*box), fill=rgba(fill))

    def rect(self, box, fill, radius=0):
        self.draw.rounded_rectangle(self.p(*box), radius=radius * self.scale, fill=rgba(fill))

    def polygon(self, points, fill):
        self.draw.polygon([tuple(self.p(x, y)) for x, y in points], fill=rgba(fill))

    def stroke(self, points, colour, width, caps=True):
        """A polyline with round joints and, unless caps is False, round ends."""
        self.draw.line([tuple(self.p(x, y)) for x, y in points], fill=rgba(colour), width=self.w(width),
                       joint="curve")
        if caps:
            for x, y in (points[0], points[-1]):
                self.circle(x, y, width / 2, colour)

    def arc(self, cx, cy, r, start, end, colour, width):
        """An arc along the circle of radius r (degrees clockwise from 3 o'clock)."""
        half = width / 2
        self.draw.arc(self.p(cx - r - half, cy - r - half, cx + r + half, cy + r + half), start, end,
                      fill=rgba(colour), width=self.w(width))

    def clear(self, box):
        self.draw.rectangle(self.p(*box), fill=(0, 0, 0, 0))

    def result(self, hard_alpha=False):
        small = self.image.convert("RGBa").resize((self.size, self.height), Image.BOX).convert("RGBA")
        if hard_alpha:
            alpha = small.getchannel("A").point(lambda a: 255 if a >= 128 else 0)
            small.putalpha(alpha)
        return small


def rgba(colour):
    return colour if len(colour) == 4 else colour + (255,)


# --- shapes in the 16-unit grid -------------------------------------------

def status_dot(c, fill, rim=None):
    c.circle(8, 8, 7, rim or darker(fill))
    c.circle(8, 8, 6, fill)
    c.ellipse((4.4, 2.6, 9.0, 5.0), (255, 255, 255, 60))


def check_mark(c):
    c.stroke([(4.9, 8.3), (7.1, 10.5), (11.1, 5.9)], WHITE, 1.7)


def pause_bars(c):
    c.rect((4.8, 4.6, 6.8, 11.4), WHITE, 0.5)
    c.rect((9.2, 4.6, 11.2, 11.4), WHITE, 0.5)


def clock_hands(c):
    c.stroke([(8, 4.3), (8, 8), (10.9, 9.4)], WHITE, 1.6)


def crescent(c, fill):
    c.circle(8, 8, 3.9, WHITE)
    c.circle(9.9, 6.6, 3.3, fill)


def bar(c):
    c.rect((4.2, 6.9, 11.8, 9.1), WHITE, 0.5)


def speech_bubble(c, fill):
    c.rect((4.0, 4.6, 12.0, 10.0), WHITE, 1.8)
    c.polygon([(5.6, 9.4), (4.9, 12.4), (8.4, 9.6)], WHITE)
    for x in (6.0, 8.0, 10.0):
        c.circle(x, 7.3, 0.7, fill)


def letter_i(c, colour=WHITE):
    c.circle(8, 4.3, 1.15, colour)
    c.rect((7.05, 7.0, 8.95, 11.9), colour, 0.4)


def question_mark(c, colour=WHITE):
    c.arc(8, 6.2, 2.3, 170, 360, colour, 1.7)
    c.arc(8, 6.2, 2.3, 0, 75, colour, 1.7)
    c.stroke([(8.6, 8.4), (8.0, 9.1), (8.0, 9.6)], colour, 1.7)
    c.circle(8, 11.9, 1.05, colour)


def person(c, fill, dx=0.0, dy=0.0, k=1.0):
    """Head and shoulders; k scales about the glyph's own centre (8, 8)."""

    def at(x, y):
        return 8 + (x - 8) * k + dx, 8 + (y - 8) * k + dy

    rim = darker(fill)
    hx, hy = at(8, 5.0)
    bx0, by0 = at(2.6, 9.4)
    bx1, by1 = at(13.4, 20.6)
    o = 0.8 * k
    c.ellipse((bx0 - o, by0 - o, bx1 + o, by1 + o), rim)
    c.ellipse((bx0, by0, bx1, by1), fill)
    c.clear((0, at(0, 15.0)[1], 16, 16 * 4))
    c.circle(hx, hy, 3.5 * k, rim)
    c.circle(hx, hy, 2.7 * k, fill)


def heart(c, fill):
    rim = darker(fill)
    for r, colour in ((4.0, rim), (3.2, fill)):
        grow = r - 3.2
        c.circle(5.2, 6.2, r, colour)
        c.circle(10.8, 6.2, r, colour)
        c.polygon([(2.2 - grow, 7.9), (13.8 + grow, 7.9), (8, 14.0 + grow * 1.4)], colour)
    c.ellipse((3.4, 4.2, 6.4, 6.6), (255, 255, 255, 90))


def star(c, fill):
    def points(outer, inner):
        pts = []
        for i in range(10):
            r = outer if i % 2 == 0 else inner
            a = math.radians(-90 + 36 * i)
            pts.append((8 + r * math.cos(a), 8.6 + r * math.sin(a)))
        return pts

    c.polygon(points(7.6, 3.4), darker(fill))
    c.polygon(points(6.4, 2.7), fill)


def no_entry(c):
    c.arc(8, 8, 5.6, 0, 360, RED, 1.9)
    c.stroke([(4.1, 11.9), (11.9, 4.1)], RED, 1.9, caps=False)


def cross(c, colour):
    c.stroke([(3.5, 3.5), (12.5, 12.5)], darker(colour), 3.6)
    c.stroke([(3.5, 12.5), (12.5, 3.5)], darker(colour), 3.6)
    c.stroke([(3.5, 3.5), (12.5, 12.5)], colour, 2.4)
    c.stroke([(3.5, 12.5), (12.5, 3.5)], colour, 2.4)


def arrow_right(c, x0, x1, y, colour):
    c.rect((x0, y - 1.2, x1 - 2.6, y + 1.2), darker(colour), 0.3)
    c.polygon([(x1 - 3.8, y - 4.0), (x1 + 0.4, y), (x1 - 3.8, y + 4.0)], darker(colour))
    c.rect((x0 + 0.5, y - 0.6, x1 - 2.6, y + 0.6), colour)
    c.polygon([(x1 - 3.2, y - 2.7), (x1 - 0.8, y), (x1 - 3.2, y + 2.7)], colour)


def door(c, x0, x1):
    c.rect((x0, 1.5, x1, 14.5), darker(DOOR), 0.8)
    c.rect((x0 + 1.0, 2.5, x1 - 1.0, 13.5), (238, 226, 206), 0.4)


# --- the pictures ----------------------------------------------------------

def dot_with(symbol, fill, rim=None):
    def paint(c):
        status_dot(c, fill, rim)
        symbol(c)
    return paint


def dot_symbol_in(symbol, fill):
    """A dot whose symbol is cut out with the dot's own colour."""
    return dot_with(lambda c: symbol(c, fill), fill)


def plain_dot(fill, rim):
    return lambda c: status_dot(c, fill, rim)


def local_user(c):
    person(c, NAVY, dx=-1.2, k=0.95)
    c.circle(12.2, 12.2, 3.6, WHITE)
    c.circle(12.2, 12.2, 2.7, GREEN)


def unwanted(c):
    person(c, GREY, k=0.8, dy=0.4)
    no_entry(c)


def toolbar_login(c):
    door(c, 8.5, 14.5)
    arrow_right(c, 1.0, 11.0, 8, GREEN)


def toolbar_logout(c):
    door(c, 1.5, 7.5)
    arrow_right(c, 4.5, 15.0, 8, RED)


def toolbar_refresh(c):
    c.arc(8, 8, 5.0, 300, 590, darker(BLUE, 0.85), 2.3)
    # Arrow head at the arc's open end (300 degrees, upper right), pointing on
    # along the clockwise direction of travel.
    a = math.radians(300)
    ex, ey = 8 + 5.0 * math.cos(a), 8 + 5.0 * math.sin(a)
    c.polygon([(ex - 2.6, ey - 2.6), (ex + 3.4, ey - 1.0), (ex + 0.4, ey + 3.6)], darker(BLUE, 0.85))


def toolbar_settings(c):
    metal = darker(SLATE, 0.9)
    for i in range(8):
        a = math.radians(i * 45)
        ux, uy = math.cos(a), math.sin(a)
        vx, vy = -uy * 1.35, ux * 1.35
        inner, outer = 4.0, 7.3
        c.polygon([(8 + ux * inner + vx, 8 + uy * inner + vy), (8 + ux * outer + vx, 8 + uy * outer + vy),
                   (8 + ux * outer - vx, 8 + uy * outer - vy), (8 + ux * inner - vx, 8 + uy * inner - vy)], metal)
    c.circle(8, 8, 5.3, metal)
    c.circle(8, 8, 4.3, (150, 162, 178))
    c.circle(8, 8, 2.1, metal)
    c.circle(8, 8, 1.3, (0, 0, 0, 0))


def toolbar_info(c):
    status_dot(c, NAVY)
    letter_i(c)


def toolbar_codeboard(c):
    c.rect((0.5, 1.5, 15.5, 14.5), SLATE, 1.6)
    c.rect((1.5, 2.5, 14.5, 13.5), (246, 248, 250), 1.0)
    colour = (40, 110, 170)
    c.stroke([(6.6, 3.6), (5.4, 4.2), (5.4, 7.1), (4.0, 8.0), (5.4, 8.9), (5.4, 11.8), (6.6, 12.4)], colour, 1.4)
    c.stroke([(9.4, 3.6), (10.6, 4.2), (10.6, 7.1), (12.0, 8.0), (10.6, 8.9), (10.6, 11.8), (9.4, 12.4)], colour, 1.4)


def program_icon(front, back, dot):
    """Two members side by side and the state dot: the tray and window icon."""
    def paint(c):
        person(c, back, dx=-2.4, dy=-0.8, k=0.8)
        person(c, front, dx=1.6, dy=0.6, k=0.9)
        c.circle(12.4, 3.6, 3.3, WHITE)
        c.circle(12.4, 3.6, 2.4, dot)
    return paint


ONLINE_ICON = program_icon(GREEN, darker(GREEN, 0.8), GREEN)
OFFLINE_ICON = program_icon(GREY, darker(GREY, 0.85), (120, 128, 138))

# The base state pictures: a coloured dot with a symbol that tells the state
# apart without its colour.
STATE_DOTS = {
    "RemoteUser": dot_with(check_mark, GREEN),
    "StateAway": dot_with(clock_hands, YELLOW, darker(YELLOW, 0.72)),
    "StateLongAway": dot_symbol_in(crescent, ORANGE),
    "StateBreak": dot_with(pause_bars, BLUE),
    "StateBusy": dot_with(bar, RED),
    "StateWantChat": dot_symbol_in(speech_bubble, PURPLE),
    "StateInformation": dot_with(letter_i, CYAN),
    "OfflineUser": plain_dot(PALE, GREY),
    "UnknownState": dot_with(question_mark, DARK_GREY),
}

# The "2" pictures: the same states as member figures.
STATE_COLOURS = {
    "StateAway": YELLOW, "StateBreak": BLUE, "StateBusy": RED, "StateInformation": CYAN,
    "StateLongAway": ORANGE, "OfflineUser": GREY, "RemoteUser": GREEN,
}


def figure(fill):
    return lambda c: person(c, fill)


def design(key):
    """The painter of a key and whether it is a hard-alpha variant."""
    if key in ("Online", "Online16"):
        return ONLINE_ICON, key.endswith("16")
    if key in ("Offline", "Offline16"):
        return OFFLINE_ICON, key.endswith("16")
    if key.endswith("16"):
        return STATE_DOTS[key[:-2]], True
    if key.endswith("2"):
        base = key[:-1]
        special = {"Friend": lambda c: star(c, GOLD), "Unwanted": lambda c: cross(c, RED)}
        return special.get(base) or figure(STATE_COLOURS[base]), False
    special = {"LocalUser": local_user, "Friend": lambda c: heart(c, RED), "Unwanted": unwanted}
    return special.get(key) or STATE_DOTS[key], False


BUDDY_KEYS = [
    "LocalUser", "StateAway2", "StateBreak2", "StateBusy2", "Unwanted2", "Friend2", "StateInformation2",
    "StateLongAway2", "OfflineUser2", "RemoteUser2", "StateAway16", "StateBreak16", "StateBusy16",
    "StateInformation16", "StateLongAway16", "RemoteUser16", "StateWantChat16", "OfflineUser", "Friend",
    "Unwanted", "StateWantChat", "StateLongAway", "StateInformation", "StateBusy", "StateBreak", "StateAway",
    "RemoteUser", "UnknownState", "Online", "Online16", "Offline", "Offline16",
]

# The tray and window icons come large; every other list icon is 16 x 16.
LARGE_KEYS = {"Online": 32, "Offline": 32}

TOOLBAR = [
    ("Logout", toolbar_logout), ("Login", toolbar_login), ("Refresh", toolbar_refresh),
    ("Settings", toolbar_settings), ("Info", toolbar_info), ("Codeboard", toolbar_codeboard),
]


# --- the connecting animation (32-unit grid) ----------------------------------

ANIMATION_DOTS = 7


def animation_frame(head):
    """The ring of seven dots around a member; head is the lit dot (0-6) or None."""
    def paint(c):
        idle = (200, 208, 218)
        for i in range(ANIMATION_DOTS):
            a = math.radians(-90 + i * 360 / ANIMATION_DOTS)
            x, y = 16 + 12.2 * math.cos(a), 16 + 12.2 * math.sin(a)
            colour = idle
            if head is not None:
                behind = (head - i) % ANIMATION_DOTS
                colour = {0: BLUE, 1: (112, 166, 232), 2: (160, 192, 232)}.get(behind, idle)
            c.circle(x, y, 3.0, colour)
        # The member figure fills the middle 16 units of the ring.
        sub = Canvas(c.size // 2, 16)
        person(sub, SLATE)
        c.image.alpha_composite(sub.image, (c.image.width // 4, c.image.height // 4))
    return paint


def animation():
    frames = [("Connect%02d" % (i + 1), animation_frame(i)) for i in range(ANIMATION_DOTS)]
    return frames + [("ConnectDefault", animation_frame(None))]


# --- the close button (resources 101 to 103) ---------------------------------

def close_cross(c, colour, dx=0.0, dy=0.0, width=1.7):
    c.stroke([(5.0 + dx, 5.0 + dy), (11.0 + dx, 11.0 + dy)], colour, width)
    c.stroke([(5.0 + dx, 11.0 + dy), (11.0 + dx, 5.0 + dy)], colour, width)


def close_normal(c):
    c.rect((1.0, 1.0, 15.0, 15.0), (150, 158, 168), 2.6)
    c.rect((2.0, 2.0, 14.0, 14.0), (244, 245, 247), 1.8)
    close_cross(c, SLATE)


def close_hover(c):
    c.rect((1.0, 1.0, 15.0, 15.0), darker(RED), 2.6)
    c.rect((2.0, 2.0, 14.0, 14.0), (232, 72, 66), 1.8)
    close_cross(c, WHITE)


def close_pressed(c):
    c.rect((1.0, 1.0, 15.0, 15.0), darker(RED, 0.5), 2.6)
    c.rect((2.0, 2.0, 14.0, 14.0), darker(RED, 0.8), 1.8)
    close_cross(c, WHITE, 0.5, 0.5)


CLOSE_BUTTON = [("CloseNormal", close_normal), ("CloseHover", close_hover), ("ClosePressed", close_pressed)]


# --- the chat window's toolbars (dlgChat.imlToolbar) --------------------------

INK = (40, 48, 60)


def chat_code(c):
    colour = (40, 110, 170)
    c.stroke([(5.5, 3.5), (2.0, 8.0), (5.5, 12.5)], colour, 1.6)
    c.stroke([(10.5, 3.5), (14.0, 8.0), (10.5, 12.5)], colour, 1.6)
    c.stroke([(9.2, 3.0), (6.8, 13.0)], SLATE, 1.3)


def chat_file_transfer(c):
    c.polygon([(3.0, 1.0), (10.0, 1.0), (13.0, 4.0), (13.0, 15.0), (3.0, 15.0)], SLATE)
    c.polygon([(4.0, 2.0), (9.5, 2.0), (12.0, 4.5), (12.0, 14.0), (4.0, 14.0)], WHITE)
    arrow_right(c, 4.5, 11.5, 9.0, GREEN)


def chat_incoming_folder(c):
    c.polygon([(1.0, 4.0), (6.0, 4.0), (7.5, 5.5), (15.0, 5.5), (15.0, 14.0), (1.0, 14.0)], darker(GOLD, 0.8))
    c.polygon([(1.0, 7.0), (15.0, 7.0), (15.0, 14.0), (1.0, 14.0)], GOLD)
    c.stroke([(8.0, 1.0), (8.0, 10.5)], GREEN, 1.8)
    c.polygon([(5.0, 8.0), (11.0, 8.0), (8.0, 12.0)], GREEN)


def chat_add_client(c):
    person(c, SLATE, -1.5, 0.5, 0.85)
    c.stroke([(12.5, 2.0), (12.5, 8.0)], GREEN, 1.8)
    c.stroke([(9.5, 5.0), (15.5, 5.0)], GREEN, 1.8)


def chat_bold(c):
    # A heavy B drawn from strokes, so that no font is needed.
    c.stroke([(5.0, 2.5), (5.0, 13.5)], INK, 2.8)
    c.arc(8.2, 5.3, 2.8, 270, 450, INK, 2.4)
    c.arc(8.7, 10.6, 3.0, 270, 450, INK, 2.6)
    c.stroke([(5.0, 2.5), (8.2, 2.5)], INK, 2.4, caps=False)
    c.stroke([(5.0, 7.9), (8.7, 7.9)], INK, 2.4, caps=False)
    c.stroke([(5.0, 13.6), (8.7, 13.6)], INK, 2.4, caps=False)


def chat_italic(c):
    c.stroke([(9.5, 3.0), (6.5, 13.0)], INK, 1.7)
    c.stroke([(7.5, 3.0), (12.0, 3.0)], INK, 1.3)
    c.stroke([(4.0, 13.0), (8.5, 13.0)], INK, 1.3)


def chat_underline(c):
    c.stroke([(4.5, 2.5), (4.5, 8.0)], INK, 1.6, caps=False)
    c.stroke([(11.5, 2.5), (11.5, 8.0)], INK, 1.6, caps=False)
    c.arc(8.0, 8.0, 3.5, 0, 180, INK, 1.6)
    c.stroke([(3.0, 14.0), (13.0, 14.0)], BLUE, 1.4)


def chat_smiley(c):
    c.circle(8, 8, 7.0, darker(GOLD, 0.75))
    c.circle(8, 8, 6.2, GOLD)
    c.circle(5.8, 6.3, 0.9, INK)
    c.circle(10.2, 6.3, 0.9, INK)
    c.arc(8.0, 8.5, 3.4, 20, 160, INK, 1.2)


def chat_link(c):
    colour = darker(BLUE, 0.9)
    c.arc(5.5, 10.5, 3.0, 0, 360, colour, 1.6)
    c.arc(10.5, 5.5, 3.0, 0, 360, colour, 1.6)
    c.stroke([(6.5, 9.5), (9.5, 6.5)], colour, 1.6)


def chat_word_completion(c):
    for x in (2.5, 5.5, 8.5):
        c.rect((x - 1.0, 11.0, x + 1.0, 13.0), INK, 0.3)
    arrow_right(c, 10.0, 15.0, 12.0, GREEN)
    c.stroke([(2.0, 3.5), (14.0, 3.5)], GREY, 1.2)
    c.stroke([(2.0, 7.0), (10.0, 7.0)], GREY, 1.2)


CHAT_TOOLBAR = [
    ("FileTransfer", chat_file_transfer), ("Code", chat_code), ("Smiley", chat_smiley),
    ("Underline", chat_underline), ("Italic", chat_italic), ("Bold", chat_bold),
    ("AddClient", chat_add_client), ("Link", chat_link), ("WordCompletion", chat_word_completion),
    ("IncomingFolder", chat_incoming_folder),
]

# The member list of a chat shows the buddy tree's pictures.
CHAT_CLIENT_KEYS = [
    "LocalUser", "UnknownState", "RemoteUser", "Unwanted", "Friend", "OfflineUser", "StateBreak",
    "StateLongAway", "StateAway", "StateWantChat", "StateBusy", "StateInformation",
]


# --- the about box ----------------------------------------------------------

def arc_points(cx, cy, rx, ry, start, end, steps=24):
    """Points along an ellipse, degrees clockwise from 3 o'clock (y grows downwards)."""
    return [(cx + rx * math.cos(math.radians(a)), cy + ry * math.sin(math.radians(a)))
            for a in (start + (end - start) * i / steps for i in range(steps + 1))]


# Capital letters as strokes in a unit box (x to the right, y downwards).
LETTERS = {
    "O": [arc_points(0.5, 0.5, 0.5, 0.5, 0, 360, 36)],
    "Q": [arc_points(0.5, 0.5, 0.5, 0.5, 0, 360, 36), [(0.62, 0.7), (1.0, 1.05)]],
    "U": [[(0, 0)] + arc_points(0.5, 0.6, 0.5, 0.4, 180, 0) + [(1, 0)]],
    "R": [[(0, 1), (0, 0), (0.5, 0)] + arc_points(0.5, 0.27, 0.42, 0.27, -90, 90) + [(0, 0.54)],
          [(0.45, 0.54), (0.95, 1)]],
    "V": [[(0, 0), (0.5, 1), (1, 0)]],
    "E": [[(0.9, 0), (0, 0), (0, 1), (0.9, 1)], [(0, 0.5), (0.72, 0.5)]],
    "L": [[(0, 0), (0, 1), (0.85, 1)]],
    "D": [[(0.4, 0), (0, 0), (0, 1), (0.4, 1)] + arc_points(0.4, 0.5, 0.6, 0.5, 90, -90)],
    "A": [[(0, 1), (0.5, 0), (1, 1)], [(0.24, 0.6), (0.76, 0.6)]],
}


def lettering(c, text, x, y, width, height, gap, colour, stroke):
    """text in stroke capitals, each letter width x height design units, from (x, y)."""
    for letter in text:
        for line in LETTERS.get(letter, []):
            c.stroke([(x + u * width, y + v * height) for u, v in line], colour, stroke)
        x += width + gap


def about_logo():
    """The product logo of the about box: the program's figure and its name on a pale band."""
    c = Canvas(326, 326, 61)
    c.rect((0, 0, 326, 61), WHITE)
    c.rect((3, 3, 323, 58), (236, 242, 250), 6)
    c.rect((3, 3, 9, 58), NAVY, 3)
    lettering(c, "QUORVEL", 74, 10, 15, 21, 6, NAVY, 2.8)
    lettering(c, "DOVADARAV", 75, 40, 8, 11, 4.2, SLATE, 1.7)
    logo = c.result()
    icon = render(ONLINE_ICON, 48)
    logo.alpha_composite(icon, (16, 7))
    return logo


def credits_background():
    """The stage of the credits: white, with two pale rings in opposite corners."""
    c = Canvas(328, 328, 198)
    c.rect((0, 0, 328, 198), WHITE)
    c.circle(300, 178, 70, (236, 242, 250))
    c.circle(300, 178, 52, WHITE)
    c.circle(24, 18, 46, (242, 246, 252))
    c.circle(24, 18, 33, WHITE)
    return c.result()


# The about box's pictures: the logo, the program icon (the main window's) and
# the stage's background.
ABOUT_PICTURES = [
    ("Logo", about_logo),
    ("Online", lambda: render(design("Online")[0], LARGE_KEYS["Online"])),
    ("CreditsBackground", credits_background),
]


# --- output -----------------------------------------------------------------

def render(painter, size, units=16, hard_alpha=False):
    c = Canvas(size, units)
    painter(c)
    return c.result(hard_alpha)


def pictures():
    """(list, key, image) in manifest order."""
    for key in BUDDY_KEYS:
        painter, hard = design(key)
        yield "dlgMain.imlBuddyIcons", key, render(painter, LARGE_KEYS.get(key, 16), hard_alpha=hard)
    for key, painter in TOOLBAR:
        yield "dlgMain.imlToolbar", key, render(painter, 16)
    frames = [(key, render(painter, 32, 32)) for key, painter in animation()]
    for form in ("dlgConnectingState", "dlgLogin"):
        for key, image in frames:
            yield form + ".Iml_Animation", key, image
    for key, painter in CLOSE_BUTTON:
        yield "CloseButton.Resources", key, render(painter, 16)
    for key, painter in CHAT_TOOLBAR:
        yield "dlgChat.imlToolbar", key, render(painter, 16)
    for key in CHAT_CLIENT_KEYS:
        painter, hard = design(key)
        yield "dlgChat.imlClientList", key, render(painter, 16, hard_alpha=hard)
    for key, paint in ABOUT_PICTURES:
        yield "dlgAbout.Pictures", key, paint()


MANIFEST_HEAD = """\
# Pictures of the program's image lists, written by data/images/make_images.py.
# One picture a line, in the order of its image list:
#   <form>.<list> <key> <file> <width>x<height>
# <file> is relative to this folder.
"""


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "share", "images")
    os.makedirs(out, exist_ok=True)
    lines = [MANIFEST_HEAD]
    written = set()
    for image_list, key, image in pictures():
        name = key + ".png"
        if name not in written:
            image.save(os.path.join(out, name), optimize=True)
            written.add(name)
        lines.append("%s %s %s %dx%d\n" % (image_list, key, name, image.width, image.height))
    with open(os.path.join(out, "images.txt"), "w", encoding="ascii") as f:
        f.writelines(lines)


if __name__ == "__main__":
    main()
