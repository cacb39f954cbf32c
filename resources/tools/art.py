"""The theme's art: every image strip (24-bit bitmaps whose cells are
transparent where they are magenta), the logos, the two avatars, and the
resource script that lists them (art.rc). Needs Debian's python3-pil:

    /usr/bin/python3 resources/tools/make_resources.py

Each picture is described once on a 16-unit grid and drawn at every size it
is needed, eight times larger, then averaged down. The mask is decided per
pixel (more than half covered: the picture's own colour; otherwise magenta),
so no edge pixel is ever a blend with magenta.
"""
import math
import os

from PIL import Image, ImageDraw, ImageFont

MAGENTA = (255, 0, 255)
SUPER = 8
FONT_DIR = "/usr/share/fonts/truetype/dejavu"

# Colours shared by the pictures.
INK = (38, 52, 82)
WHITE = (255, 255, 255)
GREEN = (61, 170, 47)
DARK_GREEN = (30, 110, 30)
RED = (214, 48, 40)
DARK_RED = (140, 20, 20)
BLUE = (52, 120, 220)
DARK_BLUE = (24, 64, 150)
YELLOW = (255, 210, 40)
DARK_YELLOW = (170, 120, 0)
ORANGE = (250, 140, 30)
DARK_ORANGE = (170, 80, 0)
PURPLE = (150, 80, 200)
DARK_PURPLE = (90, 40, 130)
TEAL = (30, 180, 170)
DARK_TEAL = (10, 110, 105)
GREY = (150, 156, 166)
DARK_GREY = (90, 96, 108)
LIGHT_GREY = (214, 218, 226)
PAPER = (250, 250, 244)
SKIN = (250, 205, 160)
BROWN = (150, 90, 40)
GOLD = (250, 196, 40)
PINK = (240, 90, 140)


class Pen:
    """Drawing on a 16-unit grid of an n-pixel square, SUPER times larger."""

    def __init__(self, n, width=None, height=None, grid=16.0):
        self.n = n
        self.w = width or n
        self.h = height or n
        self.k = n * SUPER / grid
        self.img = Image.new("RGBA", (self.w * SUPER, self.h * SUPER), (0, 0, 0, 0))
        self.d = ImageDraw.Draw(self.img)

    def p(self, x, y):
        return (x * self.k, y * self.k)

    def lw(self, w):
        # Outlines stay about one output pixel thick at every size.
        px = w * (1.0 if self.n <= 20 else self.n / 22.0)
        return max(1, int(round(px * SUPER)))

    def box(self, x0, y0, x1, y1):
        a, b = self.p(x0, y0)
        c, d = self.p(x1, y1)
        return [a, b, c - 1, d - 1]

    def ellipse(self, x0, y0, x1, y1, fill=None, outline=None, w=1.0):
        self.d.ellipse(self.box(x0, y0, x1, y1), fill=fill, outline=outline, width=self.lw(w) if outline else 0)

    def circle(self, cx, cy, r, fill=None, outline=None, w=1.0):
        self.ellipse(cx - r, cy - r, cx + r, cy + r, fill, outline, w)

    def rect(self, x0, y0, x1, y1, fill=None, outline=None, w=1.0):
        self.d.rectangle(self.box(x0, y0, x1, y1), fill=fill, outline=outline, width=self.lw(w) if outline else 0)

    def rrect(self, x0, y0, x1, y1, r, fill=None, outline=None, w=1.0):
        self.d.rounded_rectangle(self.box(x0, y0, x1, y1), radius=r * self.k, fill=fill, outline=outline,
                                 width=self.lw(w) if outline else 0)

    def poly(self, points, fill=None, outline=None, w=1.0):
        pts = [self.p(x, y) for x, y in points]
        self.d.polygon(pts, fill=fill)
        if outline:
            self.d.line(pts + [pts[0]], fill=outline, width=self.lw(w), joint="curve")

    def line(self, points, color, w=1.0):
        pts = [self.p(x, y) for x, y in points]
        self.d.line(pts, fill=color, width=self.lw(w), joint="curve")
        r = self.lw(w) / 2.0
        for x, y in (pts[0], pts[-1]):
            self.d.ellipse([x - r, y - r, x + r, y + r], fill=color)

    def arc(self, cx, cy, r, start, end, color, w=1.0):
        self.d.arc(self.box(cx - r, cy - r, cx + r, cy + r), start, end, fill=color, width=self.lw(w))

    def pie(self, cx, cy, r, start, end, fill):
        self.d.pieslice(self.box(cx - r, cy - r, cx + r, cy + r), start, end, fill=fill)

    def text(self, cx, cy, s, size, color, bold=True, font=None):
        name = font or ("DejaVuSans-Bold.ttf" if bold else "DejaVuSans.ttf")
        f = ImageFont.truetype(os.path.join(FONT_DIR, name), int(size * self.k))
        x, y = self.p(cx, cy)
        self.d.text((x, y), s, font=f, fill=color, anchor="mm")

    def result(self):
        """The picture at its size: (r, g, b) per pixel or None where transparent."""
        small = self.img.convert("RGBa").resize((self.w, self.h), Image.BOX).convert("RGBA")
        px = small.load()
        out = []
        for y in range(self.h):
            row = []
            for x in range(self.w):
                r, g, b, a = px[x, y]
                row.append((r, g, b) if a >= 128 else None)
            out.append(row)
        return out


# ---- Motifs ---------------------------------------------------------------------------------

def flower(pen, cx, cy, r, petal, dark, centre=YELLOW, petals=5, turn=-90):
    pr = r * 0.42
    for i in range(petals):
        a = math.radians(turn + i * 360.0 / petals)
        pen.circle(cx + math.cos(a) * (r - pr), cy + math.sin(a) * (r - pr), pr, petal, dark, 0.8)
    pen.circle(cx, cy, r * 0.36, centre, dark, 0.8)


def status_flower(pen, code):
    looks = [(GREEN, DARK_GREEN), (TEAL, DARK_TEAL), (YELLOW, DARK_YELLOW), (ORANGE, DARK_ORANGE),
             (PURPLE, DARK_PURPLE), (RED, DARK_RED), (WHITE, GREY), (LIGHT_GREY, DARK_GREY)]
    petal, dark = looks[code]
    marked = 1 <= code <= 5
    pr = 3.1
    for i in range(5):
        a = math.radians(-90 + i * 72)
        pen.circle(8 + math.cos(a) * 4.6, 8 + math.sin(a) * 4.6, pr, petal, dark, 0.8)
    centre = {0: (255, 236, 120), 6: (235, 238, 244), 7: (190, 194, 202)}.get(code, WHITE)
    pen.circle(8, 8, 3.7 if marked else 2.6, centre, dark, 0.9)
    if code == 1:  # smiling
        pen.line([(5.9, 7.2), (7.0, 9.4), (9.0, 9.4), (10.1, 7.2)], DARK_TEAL, 1.1)
    elif code == 2:  # clock hands
        pen.line([(8, 5.6), (8, 8.2), (10, 8.2)], DARK_YELLOW, 1.1)
    elif code == 3:  # slash
        pen.line([(6.1, 9.9), (9.9, 6.1)], DARK_ORANGE, 1.4)
    elif code == 4:  # dot
        pen.circle(8, 8, 1.7, DARK_PURPLE)
    elif code == 5:  # minus
        pen.rect(5.6, 7.1, 10.4, 8.9, DARK_RED)


def bubble(pen, x0, y0, x1, y1, fill=(255, 255, 255), outline=DARK_BLUE, tail_left=True):
    pen.rrect(x0, y0, x1, y1, (y1 - y0) * 0.35, fill, outline)
    if tail_left:
        tx = x0 + (x1 - x0) * 0.25
        pen.poly([(tx, y1 - 0.6), (tx + 2.6, y1 - 0.6), (tx - 0.8, y1 + 2.6)], fill, None)
        pen.line([(tx + 2.2, y1 - 0.3), (tx - 0.8, y1 + 2.6), (tx, y1 - 0.3)], outline, 1.0)
    else:
        tx = x1 - (x1 - x0) * 0.25
        pen.poly([(tx, y1 - 0.6), (tx - 2.6, y1 - 0.6), (tx + 0.8, y1 + 2.6)], fill, None)
        pen.line([(tx - 2.2, y1 - 0.3), (tx + 0.8, y1 + 2.6), (tx, y1 - 0.3)], outline, 1.0)


def speech_bubble(pen):
    bubble(pen, 1, 1.5, 15, 11, (120, 180, 250), DARK_BLUE)
    for x in (5, 8, 11):
        pen.circle(x, 6.3, 0.9, WHITE)


def two_bubbles(pen):
    bubble(pen, 0.5, 0.8, 10.5, 7.8, (255, 214, 110), DARK_ORANGE)
    bubble(pen, 5.2, 5.6, 15.5, 12.6, (120, 180, 250), DARK_BLUE, tail_left=False)


def pencil(pen, x0=2, y0=14, x1=14, y1=2, body=GOLD):
    # A pencil from its point (x0, y0) to its end (x1, y1), drawn as a thick band.
    dx, dy = x1 - x0, y1 - y0
    ln = math.hypot(dx, dy)
    ux, uy = dx / ln, dy / ln
    nx, ny = -uy * 1.6, ux * 1.6
    tip = 3.0
    bx, by = x0 + ux * tip, y0 + uy * tip
    pen.poly([(bx + nx, by + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (bx - nx, by - ny)], body, INK, 0.8)
    pen.poly([(x0, y0), (bx + nx, by + ny), (bx - nx, by - ny)], SKIN, INK, 0.8)
    pen.poly([(x0, y0), (x0 + ux * 1.2 + nx * 0.4, y0 + uy * 1.2 + ny * 0.4),
              (x0 + ux * 1.2 - nx * 0.4, y0 + uy * 1.2 - ny * 0.4)], INK)
    ex, ey = x1 - ux * 2.0, y1 - uy * 2.0
    pen.poly([(ex + nx, ey + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (ex - nx, ey - ny)], PINK, INK, 0.8)


def clock(pen, cx=8, cy=8, r=7, face=WHITE, rim=DARK_BLUE):
    pen.circle(cx, cy, r, face, rim, 1.2)
    pen.line([(cx, cy - r * 0.6), (cx, cy), (cx + r * 0.45, cy + r * 0.2)], INK, 1.1)
    pen.circle(cx, cy, 0.7, RED)


def robot(pen, x=0, y=0, s=1.0, body=(180, 196, 220)):
    def P(a, b):
        return (x + a * s, y + b * s)
    pen.line([P(8, 1.6), P(8, 3.4)], INK, 0.9)
    pen.circle(*P(8, 1.4), 1.0 * s, RED)
    pen.rrect(*P(2.5, 3.4), *P(13.5, 11), 2 * s, body, INK)
    pen.circle(*P(5.8, 6.8), 1.4 * s, WHITE, INK, 0.7)
    pen.circle(*P(10.2, 6.8), 1.4 * s, WHITE, INK, 0.7)
    pen.circle(*P(5.8, 6.8), 0.6 * s, BLUE)
    pen.circle(*P(10.2, 6.8), 0.6 * s, BLUE)
    pen.rect(*P(5.5, 9), *P(10.5, 9.9), INK)
    pen.rrect(*P(4.5, 11.5), *P(11.5, 15.2), 1 * s, body, INK)
    pen.rect(*P(1, 5.5), *P(2.5, 9), body, INK, 0.7)
    pen.rect(*P(13.5, 5.5), *P(15, 9), body, INK, 0.7)


def triangle(pen, down):
    if down:
        pen.poly([(3.5, 5.5), (12.5, 5.5), (8, 11)], DARK_GREY)
    else:
        pen.poly([(5.5, 3.5), (11, 8), (5.5, 12.5)], DARK_GREY)


def envelope(pen, x0=1, y0=3, x1=15, y1=13, fill=(255, 250, 235), ink=(150, 100, 30)):
    pen.rect(x0, y0, x1, y1, fill, ink, 1.0)
    pen.line([(x0 + 0.6, y0 + 0.6), ((x0 + x1) / 2, (y0 + y1) / 2 + 0.6), (x1 - 0.6, y0 + 0.6)], ink, 1.0)


def person(pen, x=0, y=0, s=1.0, shirt=BLUE, dark=DARK_BLUE):
    def P(a, b):
        return (x + a * s, y + b * s)
    pen.pie(*P(8, 16.5), 6.8 * s, 180, 360, shirt)
    pen.arc(*P(8, 16.5), 6.8 * s, 180, 360, dark, 1.0)
    pen.line([P(1.2, 15.4), P(14.8, 15.4)], dark, 1.0)
    pen.circle(*P(8, 5.6), 3.5 * s, SKIN, BROWN, 1.0)


def plus_badge(pen, cx=12, cy=12, r=3.6, fill=GREEN, dark=DARK_GREEN):
    pen.circle(cx, cy, r, fill, dark, 0.8)
    pen.line([(cx - r * 0.55, cy), (cx + r * 0.55, cy)], WHITE, 1.2)
    pen.line([(cx, cy - r * 0.55), (cx, cy + r * 0.55)], WHITE, 1.2)


def round_badge(pen, kind, cx=8, cy=8, r=7.2):
    looks = {"right": (GREEN, DARK_GREEN), "down": (GREEN, DARK_GREEN), "tick": (GREEN, DARK_GREEN),
             "cross": (RED, DARK_RED)}
    fill, dark = looks[kind]
    pen.circle(cx, cy, r, fill, dark, 1.0)
    u = r / 7.0
    if kind == "right":
        pen.poly([(cx - 3.6 * u, cy - 1.4 * u), (cx + 0.4 * u, cy - 1.4 * u), (cx + 0.4 * u, cy - 3.8 * u),
                  (cx + 4.2 * u, cy), (cx + 0.4 * u, cy + 3.8 * u), (cx + 0.4 * u, cy + 1.4 * u),
                  (cx - 3.6 * u, cy + 1.4 * u)], WHITE)
    elif kind == "down":
        pen.poly([(cx - 1.4 * u, cy - 3.6 * u), (cx + 1.4 * u, cy - 3.6 * u), (cx + 1.4 * u, cy + 0.2 * u),
                  (cx + 3.8 * u, cy + 0.2 * u), (cx, cy + 4.2 * u), (cx - 3.8 * u, cy + 0.2 * u),
                  (cx - 1.4 * u, cy + 0.2 * u)], WHITE)
    elif kind == "tick":
        pen.line([(cx - 3.4 * u, cy + 0.2 * u), (cx - 1 * u, cy + 2.8 * u), (cx + 3.6 * u, cy - 2.6 * u)], WHITE, 1.8)
    else:
        pen.line([(cx - 2.8 * u, cy - 2.8 * u), (cx + 2.8 * u, cy + 2.8 * u)], WHITE, 1.8)
        pen.line([(cx + 2.8 * u, cy - 2.8 * u), (cx - 2.8 * u, cy + 2.8 * u)], WHITE, 1.8)


def page(pen, x0=3, y0=1, x1=13, y1=15, lines=True):
    fold = 3.2
    pen.poly([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)], WHITE, DARK_GREY, 1.0)
    pen.poly([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], LIGHT_GREY, DARK_GREY, 0.8)
    if lines:
        y = y0 + fold + 1.6
        while y < y1 - 1.5:
            pen.line([(x0 + 1.8, y), (x1 - 1.8, y)], (120, 150, 200), 0.8)
            y += 2.2


def magnifier(pen):
    pen.line([(10, 10), (14.5, 14.5)], BROWN, 2.6)
    pen.circle(6.5, 6.5, 5, (200, 228, 255), INK, 1.4)
    pen.arc(6.5, 6.5, 3, 200, 260, WHITE, 1.0)


def gear(pen, cx=8, cy=8, r=7.4, fill=(160, 170, 186), dark=DARK_GREY):
    teeth = 8
    pts = []
    for i in range(teeth * 4):
        a = math.radians(i * 360.0 / (teeth * 4) - 90 + 360.0 / (teeth * 8))
        rr = r if (i % 4) in (0, 1) else r * 0.74
        pts.append((cx + math.cos(a) * rr, cy + math.sin(a) * rr))
    pen.poly(pts, fill, dark, 0.9)
    pen.circle(cx, cy, r * 0.3, WHITE, dark, 0.9)


def die(pen):
    pen.rrect(1.5, 1.5, 14.5, 14.5, 2.5, WHITE, INK, 1.1)
    for x, y in ((5, 5), (11, 5), (8, 8), (5, 11), (11, 11)):
        pen.circle(x, y, 1.25, RED)


def smiley_face(pen, mood):
    face = YELLOW
    if mood == "angry":
        face = (250, 120, 60)
    if mood == "devil":
        face = (220, 50, 50)
    if mood == "blush":
        face = (255, 200, 60)
    pen.circle(8, 8.3, 7.3, face, (160, 100, 0), 1.0)
    eye = (60, 40, 10)
    if mood == "devil":
        pen.poly([(2.2, 4.5), (3.2, 0.3), (5.6, 2.6)], DARK_RED)
        pen.poly([(13.8, 4.5), (12.8, 0.3), (10.4, 2.6)], DARK_RED)
    if mood == "angel":
        pen.ellipse(3.5, 0.1, 12.5, 2.6, None, GOLD, 1.2)

    def eyes(kind="dot"):
        if kind == "dot":
            pen.ellipse(4.8, 4.8, 6.6, 7.6, eye)
            pen.ellipse(9.4, 4.8, 11.2, 7.6, eye)
        elif kind == "wink":
            pen.ellipse(4.8, 4.8, 6.6, 7.6, eye)
            pen.line([(9.3, 6.4), (11.3, 6.4)], eye, 1.0)
        elif kind == "closed":
            pen.arc(5.7, 5.6, 1.2, 20, 160, eye, 0.9)
            pen.arc(10.3, 5.6, 1.2, 20, 160, eye, 0.9)
        elif kind == "laugh":
            pen.arc(5.7, 7.0, 1.3, 200, 340, eye, 1.0)
            pen.arc(10.3, 7.0, 1.3, 200, 340, eye, 1.0)
        elif kind == "wide":
            pen.circle(5.7, 6.0, 1.5, WHITE, eye, 0.7)
            pen.circle(10.3, 6.0, 1.5, WHITE, eye, 0.7)
            pen.circle(5.7, 6.2, 0.6, eye)
            pen.circle(10.3, 6.2, 0.6, eye)
        elif kind == "angry":
            pen.ellipse(4.8, 5.6, 6.6, 7.8, eye)
            pen.ellipse(9.4, 5.6, 11.2, 7.8, eye)
            pen.line([(4.2, 4.2), (7.0, 5.4)], eye, 1.0)
            pen.line([(11.8, 4.2), (9.0, 5.4)], eye, 1.0)
        elif kind == "hearts":
            for cx in (5.7, 10.3):
                heart(pen, cx, 6.2, 1.9, RED, None)

    if mood == "smile":
        eyes()
        pen.arc(8, 8.6, 3.8, 25, 155, eye, 1.1)
    elif mood == "sad":
        eyes()
        pen.arc(8, 13.4, 3.4, 210, 330, eye, 1.1)
    elif mood == "wink":
        eyes("wink")
        pen.arc(8, 8.6, 3.8, 25, 155, eye, 1.1)
    elif mood == "grin":
        eyes()
        pen.pie(8, 9.4, 4.2, 0, 180, WHITE)
        pen.arc(8, 9.4, 4.2, 0, 180, eye, 1.0)
        pen.line([(3.8, 9.4), (12.2, 9.4)], eye, 1.0)
    elif mood == "tongue":
        eyes()
        pen.line([(4.6, 10.2), (11.4, 10.2)], eye, 1.0)
        pen.pie(9.2, 10.2, 2.3, 0, 180, (240, 90, 110))
    elif mood == "cool":
        pen.rrect(3.2, 4.6, 7.6, 7.8, 1.2, INK)
        pen.rrect(8.4, 4.6, 12.8, 7.8, 1.2, INK)
        pen.line([(7.4, 5.4), (8.6, 5.4)], INK, 1.0)
        pen.arc(8, 8.8, 3.4, 25, 155, eye, 1.1)
    elif mood == "kiss":
        eyes("closed")
        pen.circle(8, 11.4, 1.5, (230, 40, 80))
        heart(pen, 12.6, 11.6, 1.8, RED, None)
    elif mood == "surprised":
        eyes("wide")
        pen.ellipse(6.6, 9.8, 9.4, 13.4, (110, 40, 20))
    elif mood == "crying":
        eyes("closed")
        pen.arc(8, 13.6, 3.2, 210, 330, eye, 1.1)
        pen.poly([(4.4, 7.6), (3.4, 10.6), (5.4, 10.6)], (70, 150, 255))
        pen.circle(4.4, 10.6, 1.0, (70, 150, 255))
    elif mood == "angry":
        eyes("angry")
        pen.arc(8, 13.4, 3.4, 210, 330, eye, 1.1)
    elif mood == "laugh":
        eyes("laugh")
        pen.pie(8, 9.2, 4.4, 0, 180, (150, 30, 30))
        pen.arc(8, 9.2, 4.4, 0, 180, eye, 1.0)
        pen.line([(3.6, 9.2), (12.4, 9.2)], eye, 1.0)
    elif mood == "sceptical":
        eyes()
        pen.line([(4.4, 4.0), (7.0, 3.6)], eye, 0.9)
        pen.line([(5.0, 11.4), (11.2, 10.2)], eye, 1.1)
    elif mood == "blush":
        eyes("closed")
        pen.ellipse(2.6, 8.2, 5.4, 10.2, (250, 120, 120))
        pen.ellipse(10.6, 8.2, 13.4, 10.2, (250, 120, 120))
        pen.arc(8, 9.4, 2.6, 25, 155, eye, 1.0)
    elif mood == "devil":
        pen.line([(4.2, 4.6), (7.0, 6.0)], eye, 1.0)
        pen.line([(11.8, 4.6), (9.0, 6.0)], eye, 1.0)
        pen.ellipse(5.0, 6.0, 6.6, 7.8, eye)
        pen.ellipse(9.4, 6.0, 11.0, 7.8, eye)
        pen.arc(8, 8.4, 3.8, 25, 155, eye, 1.1)
    elif mood == "angel":
        eyes("closed")
        pen.arc(8, 8.8, 3.4, 25, 155, eye, 1.1)
    elif mood == "hearts":
        eyes("hearts")
        pen.arc(8, 9.0, 3.6, 25, 155, eye, 1.1)
    elif mood == "sleepy":
        eyes("closed")
        pen.ellipse(6.8, 10.4, 9.2, 12.2, (110, 40, 20))
        pen.text(13.6, 2.4, "z", 4.2, DARK_BLUE)


def heart(pen, cx, cy, r, fill=RED, outline=DARK_RED, w=1.0):
    pts = []
    for i in range(60):
        t = i / 60.0 * 2 * math.pi
        x = 16 * math.sin(t) ** 3
        y = 13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)
        pts.append((cx + x / 17.0 * r, cy - y / 17.0 * r - r * 0.1))
    pen.poly(pts, fill, outline, w)


def speaker(pen, muted=False, x=0):
    pen.poly([(x + 1.5, 5.5), (x + 4.5, 5.5), (x + 8.5, 2), (x + 8.5, 14), (x + 4.5, 10.5), (x + 1.5, 10.5)],
             (120, 130, 150), INK, 1.0)
    if muted:
        pen.line([(x + 10.4, 5.4), (x + 15, 10.6)], RED, 1.5)
        pen.line([(x + 15, 5.4), (x + 10.4, 10.6)], RED, 1.5)
    else:
        pen.arc(x + 9, 8, 2.6, -50, 50, BLUE, 1.1)
        pen.arc(x + 9, 8, 5.2, -50, 50, BLUE, 1.1)


def star(pen, cx=8, cy=8.4, r=7.6, fill=GOLD, dark=DARK_YELLOW):
    pts = []
    for i in range(10):
        a = math.radians(-90 + i * 36)
        rr = r if i % 2 == 0 else r * 0.45
        pts.append((cx + math.cos(a) * rr, cy + math.sin(a) * rr))
    pen.poly(pts, fill, dark, 0.9)


def no_entry(pen, cx=8, cy=8, r=7.2):
    pen.circle(cx, cy, r, RED, DARK_RED, 1.0)
    pen.rect(cx - r * 0.62, cy - r * 0.18, cx + r * 0.62, cy + r * 0.18, WHITE)


def letter_glyph(pen, s, color, size=13, font=None):
    pen.text(8, 8.4, s, size, color, True, font)


def eye_icon(pen, crossed=False):
    pen.poly([(0.8, 8)] + [(8 + 7.2 * math.cos(math.radians(a)), 8 - 4.6 * math.sin(math.radians(a)))
                           for a in range(0, 181, 15)], WHITE, None)
    pts = [(8 + 7.2 * math.cos(math.radians(a)), 8 - 4.8 * math.sin(math.radians(a))) for a in range(0, 361, 12)]
    pen.poly(pts, WHITE, INK, 1.0)
    pen.circle(8, 8, 2.9, (70, 140, 220), INK, 0.8)
    pen.circle(8, 8, 1.2, INK)
    if crossed:
        pen.line([(2, 14), (14, 2)], RED, 1.6)


def flower7(pen, cx=8, cy=8, r=7.6):
    flower(pen, cx, cy, r, (255, 130, 40), (180, 60, 0), (255, 230, 90), petals=7)


def refresh_arrow(pen, cx=8, cy=8, r=5.2, color=GREEN, dark=DARK_GREEN):
    pen.arc(cx, cy, r, 40, 320, dark, 2.8)
    pen.arc(cx, cy, r, 42, 318, color, 1.6)
    a = math.radians(40)
    ex, ey = cx + math.cos(a) * r, cy + math.sin(a) * r
    pen.poly([(ex + 3.0, ey - 1.2), (ex - 1.6, ey - 2.4), (ex + 0.6, ey + 2.4)], color, dark, 0.7)


def build_picture(n, draw, width=None, height=None, grid=16.0):
    pen = Pen(n, width, height, grid)
    draw(pen)
    return pen.result()


# ---- The strips' contents ----------------------------------------------------------------------

def status_cells():
    cells = [lambda p, c=c: status_flower(p, c) for c in range(8)]
    cells += [speech_bubble, lambda p: pencil(p), lambda p: clock(p), lambda p: robot(p),
              lambda p: triangle(p, True), lambda p: triangle(p, False), lambda p: envelope(p), two_bubbles]
    return cells


def menu_cells():
    def add_contact(p):
        person(p, -1.5, 0, 0.95)
        plus_badge(p, 12, 11.4, 3.8)

    def orange(p):
        p.circle(8, 9, 6.6, ORANGE, DARK_ORANGE, 1.0)
        p.circle(6, 7, 1.3, (255, 190, 110))
        p.poly([(8, 2.8), (11.5, 0.6), (12.4, 2.6), (9.2, 3.4)], GREEN, DARK_GREEN, 0.6)

    def medal(p):
        p.poly([(4, 0.5), (7, 0.5), (9, 7), (6, 7)], (60, 110, 220))
        p.poly([(12, 0.5), (9, 0.5), (7, 7), (10, 7)], RED)
        p.circle(8, 10.5, 5, GOLD, DARK_YELLOW, 1.0)
        star(p, 8, 10.6, 2.8, (255, 240, 150), DARK_YELLOW)

    def blog(p):
        p.rect(1.5, 2, 11.5, 15, PAPER, DARK_GREY)
        for y in (5, 7.5, 10, 12.5):
            p.line([(3.4, y), (9.4, y)], (120, 150, 200), 0.8)
        for x in (3.5, 6.5, 9.5):
            p.circle(x, 2, 0.9, DARK_GREY)
        pencil(p, 8.5, 14, 15.2, 5.5)

    def bell(p, cx=8):
        p.poly([(3, 12.5), (4.3, 10.5), (4.3, 6.5)] +
               [(cx + 3.7 * math.cos(math.radians(a)), 6.5 - 4.5 * math.sin(math.radians(a))) for a in range(180, -1, -15)]
               + [(11.7, 10.5), (13, 12.5)], GOLD, DARK_YELLOW, 1.0)
        p.circle(cx, 13.6, 1.5, DARK_YELLOW)
        p.circle(cx, 1.6, 1.0, DARK_YELLOW)

    def id_card(p):
        p.rrect(0.5, 2.5, 15.5, 13.5, 1.5, (230, 240, 255), DARK_BLUE)
        p.rect(2.3, 5, 7, 11, (170, 200, 240))
        p.circle(4.65, 7, 1.3, SKIN)
        p.pie(4.65, 11.2, 2.2, 180, 360, BLUE)
        for y in (6, 8.3, 10.6):
            p.line([(8.6, y), (13.6, y)], DARK_GREY, 0.8)

    def two_pages(p):
        page(p, 1, 0.5, 10.5, 11.5, False)
        page(p, 5.5, 4.5, 15, 15.5)

    def two_people(p):
        person(p, 3.5, -0.6, 0.78, GREEN, DARK_GREEN)
        person(p, -1.2, 2.2, 0.86)

    def question(p):
        p.circle(8, 8, 7.3, BLUE, DARK_BLUE, 1.0)
        letter_glyph(p, "?", WHITE, 11)

    def info(p):
        p.circle(8, 8, 7.3, BLUE, DARK_BLUE, 1.0)
        p.circle(8, 4.2, 1.3, WHITE)
        p.rect(6.9, 6.4, 9.1, 12.6, WHITE)

    def key(p):
        p.circle(4.8, 8, 3.8, GOLD, DARK_YELLOW, 1.0)
        p.circle(4.2, 8, 1.2, WHITE)
        p.rect(8.2, 7, 15, 9.2, GOLD, DARK_YELLOW, 0.8)
        p.rect(11.5, 9, 13, 12, GOLD, DARK_YELLOW, 0.7)
        p.rect(13.5, 9, 15, 11, GOLD, DARK_YELLOW, 0.7)

    def padlock(p):
        p.arc(8, 6.5, 4, 180, 360, DARK_GREY, 1.8)
        p.line([(4, 6.5), (4, 8)], DARK_GREY, 1.8)
        p.line([(12, 6.5), (12, 8)], DARK_GREY, 1.8)
        p.rrect(2.5, 7.5, 13.5, 15, 1.5, GOLD, DARK_YELLOW)
        p.circle(8, 10.6, 1.2, INK)
        p.rect(7.5, 10.6, 8.5, 13, INK)

    def news(p):
        p.rrect(0.8, 2, 15.2, 14, 1, PAPER, DARK_GREY)
        p.rect(2.5, 3.8, 13.5, 5.8, (200, 60, 50))
        p.rect(2.5, 7.2, 7, 12.2, (160, 190, 230))
        for y in (7.8, 9.8, 11.8):
            p.line([(8.4, y), (13.5, y)], DARK_GREY, 0.8)

    def phone(p):
        p.rrect(4, 0.5, 12, 15.5, 1.8, (70, 80, 100), INK)
        p.rect(5.4, 2.6, 10.6, 11.4, (150, 210, 255))
        p.circle(8, 13.4, 0.9, LIGHT_GREY)

    def globe(p):
        p.circle(8, 8, 7.3, (90, 170, 240), DARK_BLUE, 1.0)
        p.poly([(4, 3.4), (7.5, 2.6), (8.5, 5.5), (6, 7.5), (6.5, 10.5), (4.4, 11), (3, 7)], GREEN)
        p.poly([(10, 7.5), (13.5, 7), (13, 11), (10.5, 13)], GREEN)
        p.ellipse(4.6, 0.9, 11.4, 15.1, None, (220, 240, 255), 0.6)
        p.line([(0.9, 8), (15.1, 8)], (220, 240, 255), 0.6)
        p.circle(8, 8, 7.3, None, DARK_BLUE, 1.0)

    def window(p):
        p.rect(0.8, 1.8, 15.2, 14.2, WHITE, DARK_BLUE)
        p.rect(1.3, 2.3, 14.7, 5, (70, 130, 220))
        p.rect(11.2, 3, 13.4, 4.4, WHITE)

    def power(p):
        p.circle(8, 8, 7.3, RED, DARK_RED, 1.0)
        p.arc(8, 8.6, 3.8, -50, 230, WHITE, 1.6)
        p.line([(8, 2.8), (8, 8)], WHITE, 1.6)

    def change_user(p):
        person(p, -1.5, 0, 0.95)
        p.circle(12, 11.5, 3.9, WHITE, DARK_GREEN, 0.8)
        refresh_arrow(p, 12, 11.5, 2.2)

    def plug(p):
        p.rect(5, 1, 6.6, 5, DARK_GREY)
        p.rect(9.4, 1, 11, 5, DARK_GREY)
        p.rrect(3, 4.5, 13, 10, 1.5, (70, 80, 100), INK)
        p.poly([(5.5, 10), (10.5, 10), (9, 12.5), (7, 12.5)], (70, 80, 100), INK, 0.8)
        p.line([(8, 12.5), (8, 15.5)], INK, 1.4)

    def picture(p):
        p.rect(0.8, 2, 15.2, 14, (180, 220, 255), DARK_BLUE)
        p.circle(11.5, 5.5, 1.6, GOLD)
        p.poly([(1.4, 13.4), (6, 6.5), (9.5, 11), (11.5, 9), (14.6, 13.4)], GREEN, DARK_GREEN, 0.7)

    def folder(p):
        p.poly([(0.8, 3), (6, 3), (7.5, 4.8), (15.2, 4.8), (15.2, 14), (0.8, 14)], (250, 200, 80), DARK_YELLOW)
        p.rect(0.8, 6.5, 15.2, 14, (255, 220, 110), DARK_YELLOW)

    def waste_bin(p):
        p.rect(2.5, 2.4, 13.5, 4.2, GREY, DARK_GREY, 0.8)
        p.rect(6, 1, 10, 2.4, GREY, DARK_GREY, 0.8)
        p.poly([(3.4, 4.2), (12.6, 4.2), (11.6, 15), (4.4, 15)], LIGHT_GREY, DARK_GREY)
        for x in (6, 8, 10):
            p.line([(x, 6.2), (x, 13.2)], DARK_GREY, 0.8)

    def quotes(p):
        # Opening quotation marks: two round heads low, their tails rising to the right.
        for x in (1.4, 8.6):
            p.circle(x + 2.9, 10.2, 2.9, (60, 110, 200), DARK_BLUE, 0.7)
            p.poly([(x + 0.2, 10.0), (x + 3.4, 2.0), (x + 5.4, 3.0), (x + 3.6, 8.8)], (60, 110, 200))
            p.line([(x + 0.4, 9.6), (x + 3.4, 2.2), (x + 5.2, 3.0)], DARK_BLUE, 0.7)

    def flag(p):
        p.line([(3, 1), (3, 15.5)], DARK_GREY, 1.4)
        p.poly([(3.6, 1.5), (14.5, 3.5), (11, 6.2), (14.5, 9), (3.6, 9)], RED, DARK_RED, 0.9)

    def plane(p):
        p.poly([(0.8, 7.5), (15.2, 1.2), (10.8, 14.5), (7.4, 9.6)], WHITE, DARK_BLUE, 1.0)
        p.poly([(7.4, 9.6), (15.2, 1.2), (7.2, 13.8)], (150, 190, 240), DARK_BLUE, 0.9)

    def smiley(p):
        smiley_face(p, "smile")

    return [add_contact, orange, lambda p: round_badge(p, "right"), medal, blog, lambda p: robot(p), bell, id_card,
            lambda p: round_badge(p, "tick"), lambda p: round_badge(p, "cross"), two_pages,
            lambda p: round_badge(p, "down"), lambda p: page(p), two_bubbles, two_people, question, lambda p: clock(p),
            info, key, padlock, lambda p: heart(p, 8, 8.6, 7.4), lambda p: envelope(p), speech_bubble, news, phone,
            die, magnifier, lambda p: gear(p), smiley, lambda p: speaker(p), lambda p: star(p),
            lambda p: person(p), warning, globe, window, power, change_user, lambda p: eye_icon(p), plug,
            lambda p: no_entry(p), picture, lambda p: pencil(p), folder, waste_bin, quotes, flag,
            lambda p: speaker(p, True), lambda p: refresh_arrow(p), plane, lambda p: eye_icon(p, True),
            lambda p: flower7(p)]


def warning(p):
    p.poly([(8, 0.8), (15.4, 14.6), (0.6, 14.6)], GOLD, DARK_YELLOW, 1.1)
    p.rect(7.1, 5, 8.9, 10.4, INK)
    p.circle(8, 12.4, 1.05, INK)


def button_cells():
    def info(p):
        p.circle(8, 8, 7.3, BLUE, DARK_BLUE, 1.0)
        p.circle(8, 4.2, 1.3, WHITE)
        p.rect(6.9, 6.4, 9.1, 12.6, WHITE)

    def bell(p):
        menu_cells()[6](p)

    def letter_a(p):
        letter_glyph(p, "A", DARK_BLUE, 15, "DejaVuSerif-Bold.ttf")
        p.line([(2, 15), (14, 15)], RED, 1.2)

    def palette(p):
        p.ellipse(0.8, 2, 15.2, 14.5, (240, 215, 170), BROWN, 1.0)
        p.circle(10.5, 10.6, 1.6, WHITE, BROWN, 0.6)
        for (x, y), c in zip(((4.2, 6.8), (7.4, 4.6), (11, 5.2), (4.8, 10.4)), (RED, BLUE, GREEN, GOLD)):
            p.circle(x, y, 1.55, c)

    def add_person(p):
        menu_cells()[0](p)

    def grey_cross(p):
        p.line([(3.5, 3.5), (12.5, 12.5)], DARK_GREY, 2.0)
        p.line([(12.5, 3.5), (3.5, 12.5)], DARK_GREY, 2.0)

    return [info, lambda p: clock(p), bell, lambda p: smiley_face(p, "smile"), letter_a, palette, add_person,
            magnifier, lambda p: gear(p), die, lambda p: no_entry(p), lambda p: round_badge(p, "cross"),
            lambda p: round_badge(p, "right"), lambda p: person(p), lambda p: flower7(p), grey_cross,
            lambda p: speaker(p), lambda p: speaker(p, True), lambda p: envelope(p)]


SMILEY_MOODS = ["smile", "sad", "wink", "grin", "tongue", "cool", "kiss", "surprised", "crying", "angry", "laugh",
                "sceptical", "blush", "devil", "angel", "hearts", "sleepy"]


def smiley_cells():
    cells = [lambda p, m=m: smiley_face(p, m) for m in SMILEY_MOODS]

    def flower_cell(p):
        p.line([(8, 9), (8, 15.5)], DARK_GREEN, 1.4)
        p.poly([(8, 13), (12.5, 10.5), (10.5, 14)], GREEN)
        flower(p, 8, 6, 5.6, (240, 80, 140), (150, 20, 70), YELLOW)

    def beer(p):
        p.rrect(11, 5.5, 15.2, 11.5, 1.5, None, (150, 100, 20), 1.4)
        p.rect(2, 4.5, 12, 15, (250, 190, 40), (150, 100, 20))
        for x in (4.5, 7, 9.5):
            p.line([(x, 7), (x, 13.5)], (255, 220, 110), 0.8)
        for cx in (3.5, 6.5, 9.5):
            p.circle(cx, 3.6, 2.1, WHITE, LIGHT_GREY, 0.5)

    cells += [lambda p: heart(p, 8, 8.6, 7.4), flower_cell, beer]
    return cells


def delivery_cells():
    def tick(p, x, color, dark, reach=11.0):
        p.line([(x + 0.8, 8.0), (x + 3.6, 11.6), (x + reach, 3.4)], dark, 1.9)

    def pending(p):
        clock(p, 8, 8, 7.2, WHITE, DARK_GREY)

    def sent(p):
        tick(p, 2.5, None, (130, 136, 146))

    def double(p, color, dark):
        tick(p, -0.2, color, dark, 9.0)
        tick(p, 5.4, color, dark, 10.2)

    return [pending, sent, lambda p: double(p, None, (40, 160, 40)), lambda p: double(p, None, (30, 110, 230))]


def close_cells():
    def cross(p, color):
        p.line([(2.5, 2.5), (13.5, 13.5)], color, 1.6)
        p.line([(13.5, 2.5), (2.5, 13.5)], color, 1.6)

    return [lambda p: cross(p, (130, 136, 146)), lambda p: cross(p, (20, 40, 90)), lambda p: cross(p, WHITE)]


# ---- Pictures --------------------------------------------------------------------------------------

def gradient(img, top, bottom):
    w, h = img.size
    px = img.load()
    for y in range(h):
        t = y / max(1, h - 1)
        c = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3))
        for x in range(w):
            px[x, y] = c


def composite(background, cells_pen_result, x0, y0):
    px = background.load()
    for y, row in enumerate(cells_pen_result):
        for x, c in enumerate(row):
            if c is not None and 0 <= x0 + x < background.size[0] and 0 <= y0 + y < background.size[1]:
                px[x0 + x, y0 + y] = c


def soft_composite(background, draw, n, x0, y0):
    """Draws a motif with smooth edges onto a picture that has no mask."""
    pen = Pen(n)
    draw(pen)
    small = pen.img.resize((n, n), Image.BOX)
    background.paste(small, (x0, y0), small)


def default_avatar():
    img = Image.new("RGB", (64, 64))
    gradient(img, (200, 240, 190), (170, 205, 250))
    soft_composite(img, lambda p: flower7(p, 8, 8, 6.6), 56, 4, 4)
    return img


def bot_avatar():
    img = Image.new("RGB", (64, 64))
    gradient(img, (120, 170, 240), (40, 90, 190))
    soft_composite(img, lambda p: robot(p, 0.6, 0.8, 0.92, (215, 225, 240)), 52, 6, 6)
    return img


def logo(slogan):
    img = Image.new("RGB", (300, 100))
    gradient(img, (196, 222, 252), (240, 246, 253))
    soft_composite(img, lambda p: flower7(p, 8, 8, 7.6), 76, 16, 12)
    d = ImageDraw.Draw(img)
    title = ImageFont.truetype(os.path.join(FONT_DIR, "DejaVuSans-Bold.ttf"), 40)
    small = ImageFont.truetype(os.path.join(FONT_DIR, "DejaVuSans.ttf"), 14)
    d.text((104, 40), "Zorvi", font=title, fill=(24, 64, 150), anchor="lm")
    d.text((106, 72), slogan, font=small, fill=(60, 80, 120), anchor="lm")
    return img


# ---- Output ------------------------------------------------------------------------------------------

def strip(cells, n):
    img = Image.new("RGB", (n * len(cells), n), MAGENTA)
    for i, draw in enumerate(cells):
        composite(img, build_picture(n, draw), i * n, 0)
    return img


STRIPS = [
    # (resource, file, cell size, cells)
    (101, "status_icons.bmp", 16, status_cells),
    (102, "menu_icons.bmp", 16, menu_cells),
    (103, "menu_icons_large.bmp", 32, menu_cells),
    (104, "button_icons.bmp", 20, button_cells),
    (105, "smiley_icons.bmp", 20, smiley_cells),
    (106, "delivery_marks.bmp", 12, delivery_cells),
    (107, "close_marks.bmp", 8, close_cells),
]
PICTURES = [
    (110, "logo_ru.bmp", lambda: logo("Всегда на связи")),
    (111, "logo_en.bmp", lambda: logo("Always in touch")),
    (112, "default_avatar.bmp", default_avatar),
    (113, "bot_avatar.bmp", bot_avatar),
]
EXPECTED_CELLS = {101: 16, 102: 51, 103: 51, 104: 19, 105: 20, 106: 4, 107: 3}


def make_art(out):
    lines = ["// The theme's image strips and pictures, made by resources/tools/art.py;",
             "// the numbers are the ArtResource values of src/ui/theme.h.",
             "#pragma code_page(65001)", ""]
    for resource, name, n, cells in STRIPS:
        made = cells()
        if len(made) != EXPECTED_CELLS[resource]:
            raise SystemExit("%s has %d cells, not %d" % (name, len(made), EXPECTED_CELLS[resource]))
        strip(made, n).save(os.path.join(out, name))
        lines.append("%d BITMAP \"%s\"" % (resource, name))
    for resource, name, make in PICTURES:
        make().save(os.path.join(out, name))
        lines.append("%d BITMAP \"%s\"" % (resource, name))
    with open(os.path.join(out, "art.rc"), "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def contact_sheet(out, path, zoom=4):
    """Every strip scaled up on one sheet, magenta kept, for looking at the art."""
    images = [Image.open(os.path.join(out, name)) for _, name, _, _ in STRIPS]
    images += [Image.open(os.path.join(out, name)) for _, name, _ in PICTURES]
    width = max(min(i.size[0], 26 * 32) * zoom for i in images) + 16
    rows = []
    for img in images:
        w, h = img.size
        per = max(1, (26 * 32) // h) * h if w > 26 * 32 else w
        for x in range(0, w, per):
            part = img.crop((x, 0, min(w, x + per), h))
            rows.append(part.resize((part.size[0] * zoom, h * zoom), Image.NEAREST))
    height = sum(r.size[1] + 8 for r in rows) + 8
    sheet = Image.new("RGB", (width, height), (60, 60, 60))
    y = 8
    for r in rows:
        sheet.paste(r, (8, y))
        y += r.size[1] + 8
    sheet.save(path)
