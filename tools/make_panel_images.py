#!/usr/bin/python3
"""Draws the front-panel artwork of the Zarquin panel into plugin/resources/.

Every image is drawn at four pixels per design unit of the 1024 x 92 panel, so
the program shows them at a quarter of their pixel size. The output is fully
deterministic (fixed noise seed), so re-running it only changes the PNGs when
this script changes.

Re-run it after changing the artwork:

    apt-get install -y python3-pil python3-numpy fonts-dejavu-core
    /usr/bin/python3 tools/make_panel_images.py            # writes plugin/resources/*.png
    /usr/bin/python3 tools/make_panel_images.py --preview /tmp/preview.png

--preview also writes a 1024 x 92 composite of the panel with the keys, LEDs,
knob and settings button pasted where the live widgets sit, to judge the whole
(keep it out of the tree). When optipng is installed the PNGs are squeezed
further; without it they are only a little larger.
"""

import argparse
import math
import os
import shutil
import subprocess
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFont

PX = 4  # pixels per design unit

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
FONT_BOLD = os.path.join(FONT_DIR, "DejaVuSans-Bold.ttf")
FONT_BOOK = os.path.join(FONT_DIR, "DejaVuSans.ttf")
CAP_HEIGHT = 0.729  # DejaVu Sans capital height per em

LEGEND = (222, 222, 216)
LEGEND_DIM = (150, 152, 156)
ACCENT = (255, 128, 24)

# Key positions (design units) and printed legends; True = legend above the key.
KEYS = [
    (425, 17, "grey", "cursorLeft", "<", True),
    (459, 17, "grey", "cursorRight", ">", True),
    (493, 17, "grey", "valueUp", "VALUE +", True),
    (425, 58, "black", "enter", "ENTER", False),
    (459, 58, "black", "page", "PAGE", False),
    (493, 58, "grey", "valueDown", "VALUE -", False),
    (561, 17, "black", "system", "SYSTEM", True),
    (595, 17, "black", "effects", "EFFECTS", True),
    (629, 17, "black", "trackDown", "TRACK -", True),
    (663, 17, "black", "trackUp", "TRACK +", True),
    (561, 58, "black", "selectSound", "SOUND", False),
    (595, 58, "black", "presets", "PRESETS", False),
    (629, 58, "black", "editSound", "EDIT SOUND", False),
    (663, 58, "black", "editTrack", "EDIT TRACK", False),
]
KEY_W, KEY_H = 34, 14
LEDS = [(560, 42), (594, 42), (628, 42), (662, 42)]
LED_W, LED_H = 10, 8
KNOB = (137, 28, 32, 32)
SETTINGS = (88, 28, 32, 32)
LCD = (236, 27, 136, 36)
MENU = (780, 63, 112, 8)
CPU = (920, 0, 72, 16)

# Pixel sizes the panel code slices the images by (frames stacked top to bottom).
SIZES = {
    "Zarquin": (4096, 368),
    "KnobVolume": (128, 128 * 101),
    "LedOrange": (40, 32 * 11),
    "ButtonGrey": (136, 56),
    "ButtonBlack": (136, 56),
    "ButtonSettings": (128, 128),
    "ButtonBack": (128, 128),
    "Icon": (1024, 1024),
}


# ----------------------------------------------------------------------------
# Supersampled RGBA canvas with premultiplied "over" compositing. Coordinates
# are in output pixels; shapes give coverage from signed distances, so edges
# are smooth even before the final box filter.

def smooth(edge0, edge1, x):
    t = np.clip((x - edge0) / (edge1 - edge0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


class Canvas:
    def __init__(self, w, h, ss):
        self.w, self.h, self.ss = w, h, ss
        self.rgb = np.zeros((h * ss, w * ss, 3), np.float32)
        self.a = np.zeros((h * ss, w * ss), np.float32)

    def grid(self, box=None):
        """Sample positions (output pixels) and array slices for a box."""
        if box is None:
            box = (0, 0, self.w, self.h)
        x0, y0, x1, y1 = box
        ss = self.ss
        i0 = max(0, int(math.floor(x0 * ss)))
        j0 = max(0, int(math.floor(y0 * ss)))
        i1 = min(self.w * ss, int(math.ceil(x1 * ss)))
        j1 = min(self.h * ss, int(math.ceil(y1 * ss)))
        xs = (np.arange(i0, i1, dtype=np.float32) + 0.5) / ss
        ys = (np.arange(j0, j1, dtype=np.float32) + 0.5) / ss
        x, y = np.meshgrid(xs, ys)
        return x, y, (slice(j0, j1), slice(i0, i1))

    def coverage(self, d):
        """Coverage from a signed distance in output pixels (negative inside)."""
        return np.clip(0.5 - d * self.ss, 0.0, 1.0)

    def over(self, sl, alpha, colour):
        alpha = np.clip(alpha, 0.0, 1.0).astype(np.float32)
        col = np.asarray(colour, np.float32) / 255.0
        if col.ndim == 1:
            col = col[None, None, :]
        self.rgb[sl] = self.rgb[sl] * (1.0 - alpha[..., None]) + col * alpha[..., None]
        self.a[sl] = self.a[sl] * (1.0 - alpha) + alpha

    def erase(self, sl, alpha):
        keep = 1.0 - np.clip(alpha, 0.0, 1.0)
        self.rgb[sl] *= keep[..., None]
        self.a[sl] *= keep

    def mask_over(self, mask, ox, oy, colour, opacity=1.0):
        """Composites an L-mode image drawn at supersampled scale, placed with
        its top-left corner at output pixel (ox, oy)."""
        ss = self.ss
        m = np.asarray(mask, np.float32) / 255.0
        i0, j0 = int(round(ox * ss)), int(round(oy * ss))
        h, w = m.shape
        a0, b0 = max(0, -j0), max(0, -i0)
        j0c, i0c = max(0, j0), max(0, i0)
        j1 = min(self.h * ss, j0 + h)
        i1 = min(self.w * ss, i0 + w)
        if j1 <= j0c or i1 <= i0c:
            return
        m = m[a0:a0 + (j1 - j0c), b0:b0 + (i1 - i0c)]
        self.over((slice(j0c, j1), slice(i0c, i1)), m * opacity, colour)

    def to_arrays(self):
        ss = self.ss
        h, w = self.h, self.w
        rgb = self.rgb.reshape(h, ss, w, ss, 3).mean(axis=(1, 3))
        a = self.a.reshape(h, ss, w, ss).mean(axis=(1, 3))
        return rgb, a

    def image(self, opaque=False, noise=None):
        rgb, a = self.to_arrays()
        if opaque:
            out = rgb
        else:
            out = np.where(a[..., None] > 1e-6, rgb / np.maximum(a[..., None], 1e-6), 0.0)
        if noise is not None:
            out = out + noise[..., None]
        out = np.clip(out * 255.0 + 0.5, 0, 255).astype(np.uint8)
        if opaque:
            return Image.fromarray(out, "RGB")
        alpha = np.clip(a * 255.0 + 0.5, 0, 255).astype(np.uint8)
        # Fully transparent pixels get a neutral colour so they compress well.
        out[alpha == 0] = 0
        return Image.fromarray(np.dstack([out, alpha]), "RGBA")


def sd_round_rect(x, y, x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) * 0.5, (y0 + y1) * 0.5
    hw, hh = (x1 - x0) * 0.5 - r, (y1 - y0) * 0.5 - r
    qx = np.abs(x - cx) - hw
    qy = np.abs(y - cy) - hh
    outside = np.hypot(np.maximum(qx, 0), np.maximum(qy, 0))
    inside = np.minimum(np.maximum(qx, qy), 0)
    return outside + inside - r


def sd_circle(x, y, cx, cy, r):
    return np.hypot(x - cx, y - cy) - r


def sd_segment(x, y, ax, ay, bx, by, r):
    px, py = x - ax, y - ay
    dx, dy = bx - ax, by - ay
    t = np.clip((px * dx + py * dy) / (dx * dx + dy * dy), 0.0, 1.0)
    return np.hypot(px - dx * t, py - dy * t) - r


def lerp(c0, c1, t):
    c0 = np.asarray(c0, np.float32)
    c1 = np.asarray(c1, np.float32)
    t = np.asarray(t, np.float32)[..., None]
    return c0 + (c1 - c0) * t


def shade(colour, k):
    return tuple(min(255.0, max(0.0, c * k)) for c in colour)


# ----------------------------------------------------------------------------
# Text: rendered by PIL at the supersampled size, with letter spacing and an
# optional horizontal squeeze for legends that must fit a key's width.

_fonts = {}


def font(path, size):
    key = (path, int(size))
    if key not in _fonts:
        _fonts[key] = ImageFont.truetype(path, int(size))
    return _fonts[key]


def text_mask(text, cap_px, ss, path=FONT_BOLD, tracking=0.0, squeeze=1.0):
    """L image of the text at supersampled scale, cropped so that row 0 is the
    top of the capitals; returns (image, width, cap height) in output pixels."""
    size = cap_px * ss / CAP_HEIGHT
    f = font(path, round(size))
    ascent, descent = f.getmetrics()
    widths = [f.getlength(ch) for ch in text]
    track = tracking * cap_px * ss
    total = sum(widths) + track * max(0, len(text) - 1)
    pad = int(size * 0.2)
    img = Image.new("L", (int(math.ceil(total)) + 2 * pad, ascent + descent + 2 * pad), 0)
    d = ImageDraw.Draw(img)
    x = pad
    for ch, w in zip(text, widths):
        d.text((x, pad + ascent), ch, fill=255, font=f, anchor="ls")
        x += w + track
    cap_top = pad + ascent - round(f.size * CAP_HEIGHT)
    img = img.crop((pad, cap_top, pad + int(math.ceil(total)), img.height))
    if squeeze != 1.0:
        img = img.resize((max(1, round(img.width * squeeze)), img.height), Image.LANCZOS)
    return img, img.width / ss, cap_px


def draw_text(cv, text, cx, cap_top, cap_px, colour, path=FONT_BOLD, tracking=0.0,
              squeeze=1.0, max_width=None, align="centre", opacity=1.0, shadow=True):
    img, w, _ = text_mask(text, cap_px, cv.ss, path, tracking, squeeze)
    if max_width is not None and w > max_width:
        return draw_text(cv, text, cx, cap_top, cap_px, colour, path, tracking,
                         squeeze * max_width / w * 0.999, None, align, opacity, shadow)
    x = cx - w / 2 if align == "centre" else cx
    if shadow:
        # A faint dark offset copy makes printed legends read as ink on metal.
        cv.mask_over(img, x, cap_top + 1.2, (0, 0, 0), 0.45 * opacity)
    cv.mask_over(img, x, cap_top, colour, opacity)
    return w


# ----------------------------------------------------------------------------
# Panel background

def brushed_noise(w, h, seed=7):
    """Horizontal brushing: row-to-row variation plus long, faint streaks.
    Values change slowly along each row so the PNG stays small."""
    rng = np.random.default_rng(seed)
    rows = rng.normal(0.0, 1.0, h).astype(np.float32)
    rows = np.convolve(rows, [0.25, 0.5, 0.25], mode="same")
    step = 96
    coarse = rng.normal(0.0, 1.0, (h, w // step + 2)).astype(np.float32)
    xs = np.arange(w, dtype=np.float32) / step
    i = xs.astype(int)
    t = xs - i
    t = t * t * (3 - 2 * t)
    streaks = coarse[:, i] * (1 - t) + coarse[:, i + 1] * t
    n = rows[:, None] * 0.006 + streaks * 0.006
    return n.astype(np.float32)


def draw_screw(cv, cx, cy, r, slot_angle):
    x, y, sl = cv.grid((cx - r * 1.6, cy - r * 1.6, cx + r * 1.6, cy + r * 1.6))
    # shadow under the head
    d = sd_circle(x, y, cx + r * 0.12, cy + r * 0.22, r * 1.05)
    cv.over(sl, smooth(r * 0.35, -r * 0.1, d) * 0.7, (0, 0, 0))
    d = sd_circle(x, y, cx, cy, r)
    cov = cv.coverage(d)
    # domed head: light from the top left
    nx = (x - cx) / r
    ny = (y - cy) / r
    lit = np.clip(0.55 - 0.35 * nx - 0.45 * ny, 0, 1)
    glint = np.exp(-(((nx + 0.35) ** 2 + (ny + 0.45) ** 2) / 0.08))
    col = lerp((62, 64, 68), (170, 172, 176), lit) + glint[..., None] * 60
    col = np.clip(col, 0, 255)
    cv.over(sl, cov, col)
    # rim
    ring = cv.coverage(np.abs(d + r * 0.05) - r * 0.04)
    cv.over(sl, ring * 0.6, (25, 25, 28))
    # cross recess
    for a in (slot_angle, slot_angle + 90):
        ca, sa = math.cos(math.radians(a)), math.sin(math.radians(a))
        L = r * 0.55
        dd = sd_segment(x, y, cx - ca * L, cy - sa * L, cx + ca * L, cy + sa * L, r * 0.11)
        cv.over(sl, cv.coverage(dd), (22, 22, 24))
        dd2 = sd_segment(x, y, cx - ca * L + 0.6, cy - sa * L + 0.9, cx + ca * L + 0.6,
                         cy + sa * L + 0.9, r * 0.05)
        cv.over(sl, cv.coverage(dd2) * cv.coverage(dd + 0.3) * 0.35, (200, 200, 205))


def draw_slot(cv, cx, cy, w, h):
    """Oval rack-mounting slot cut through the ear."""
    x, y, sl = cv.grid((cx - w, cy - h, cx + w, cy + h))
    d = sd_round_rect(x, y, cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2, h / 2)
    # lit lower lip, shadowed upper edge
    lip = sd_round_rect(x, y, cx - w / 2, cy - h / 2 + 2, cx + w / 2, cy + h / 2 + 2, h / 2)
    cv.over(sl, cv.coverage(lip) * 0.35, (120, 122, 128))
    cv.over(sl, cv.coverage(d), (6, 6, 7))
    inner = smooth(-6.0, 0.0, d) * cv.coverage(d)
    cv.over(sl, inner * 0.5, (0, 0, 0))


def draw_groove(cv, x_px, y0, y1):
    x, y, sl = cv.grid((x_px - 4, y0, x_px + 4, y1))
    fade = smooth(y0, y0 + 8, y) * smooth(y1, y1 - 8, y)
    cv.over(sl, cv.coverage(np.abs(x - (x_px - 0.75)) - 0.75) * fade * 0.55, (0, 0, 0))
    cv.over(sl, cv.coverage(np.abs(x - (x_px + 1.25)) - 0.6) * fade * 0.18, (200, 205, 215))


def draw_triangle(cv, cx, cy, size, direction, colour):
    """Arrow legends for the cursor keys (direction -1 = left, +1 = right)."""
    ss = cv.ss
    w = size * 1.0
    hgt = size * 1.1
    img = Image.new("L", (int((w + 4) * ss), int((hgt + 4) * ss)), 0)
    d = ImageDraw.Draw(img)
    ox, oy = 2 * ss, 2 * ss
    if direction < 0:
        pts = [(ox + w * ss, oy), (ox + w * ss, oy + hgt * ss), (ox, oy + hgt * ss / 2)]
    else:
        pts = [(ox, oy), (ox, oy + hgt * ss), (ox + w * ss, oy + hgt * ss / 2)]
    d.polygon(pts, fill=255)
    cv.mask_over(img, cx - w / 2 - 2 + 0.6, cy - hgt / 2 - 2 + 1.2, (0, 0, 0), 0.45)
    cv.mask_over(img, cx - w / 2 - 2, cy - hgt / 2 - 2, colour)


def draw_triangle_down(cv, cx, cy, size, colour):
    x, y, sl = cv.grid((cx - size, cy - size, cx + size, cy + size))
    h = size * 0.6
    # Inside where below the top edge and within the two slanted edges.
    top = (cy - h / 2) - y
    k = (size / 2) / h
    side = (np.abs(x - cx) - (cy + h / 2 - y) * k) / math.hypot(1, k)
    d = np.maximum(top, side)
    cv.over(sl, cv.coverage(d), colour)


def make_panel():
    W, H = 1024 * PX, 92 * PX
    cv = Canvas(W, H, 2)
    u = PX

    # Face: dark anodised aluminium lit from above.
    x, y, sl = cv.grid()
    t = y / H
    face = lerp((52, 54, 59), (30, 31, 35), smooth(0.0, 1.0, t))
    cv.over(sl, np.ones_like(x), face)

    # Rack ears: separate by a pressed fold, slightly darker, with slots and screws.
    ear = 30 * u
    for x0, x1 in ((0, ear), (W - ear, W)):
        xx, yy, s2 = cv.grid((x0, 0, x1, H))
        cv.over(s2, np.full_like(xx, 0.18), (0, 0, 0))
    draw_groove(cv, ear, 0, H)
    draw_groove(cv, W - ear, 0, H)
    for cx in (15 * u, W - 15 * u):
        for cy, ang in ((14 * u, 20), (78 * u, 65)):
            draw_slot(cv, cx, cy, 14 * u, 7.5 * u)
            draw_screw(cv, cx + (1.6 * u if cx < W / 2 else -1.6 * u), cy, 3.2 * u, ang)

    # Top and bottom edges of the plate: a bright chamfer above, a dark one below.
    xx, yy, s2 = cv.grid((0, 0, W, 8))
    cv.over(s2, smooth(6, 0, yy) * 0.30, (230, 232, 238))
    xx, yy, s2 = cv.grid((0, H - 10, W, H))
    cv.over(s2, smooth(H - 10, H, yy) * 0.65, (0, 0, 0))

    # Section dividers.
    for xd in (212, 404, 546, 713):
        draw_groove(cv, xd * u, 9 * u, 83 * u)

    # Settings button and volume knob legends, with the knob's scale.
    sx, sy, sw, sh = SETTINGS
    draw_text(cv, "SETUP", (sx + sw / 2) * u, 65 * u, 3.4 * u, LEGEND, tracking=0.12)
    kx, ky, kw, kh = KNOB
    kcx, kcy = (kx + kw / 2) * u, (ky + kh / 2) * u
    draw_text(cv, "VOLUME", kcx, 65 * u, 3.4 * u, LEGEND, tracking=0.12)
    xx, yy, s2 = cv.grid((kcx - 23 * u, kcy - 23 * u, kcx + 23 * u, kcy + 23 * u))
    for i in range(11):
        a = math.radians(-135 + 27 * i)
        r0, r1 = (17.4 * u, 20.6 * u) if i in (0, 5, 10) else (17.4 * u, 19.4 * u)
        wd = 0.42 * u if i in (0, 10) else 0.3 * u
        ax_, ay_ = kcx + math.sin(a) * r0, kcy - math.cos(a) * r0
        bx_, by_ = kcx + math.sin(a) * r1, kcy - math.cos(a) * r1
        d = sd_segment(xx, yy, ax_, ay_, bx_, by_, wd)
        cv.over(s2, cv.coverage(d), LEGEND if i in (0, 10) else LEGEND_DIM)
    draw_text(cv, "0", kcx - 17.2 * u, 59.4 * u, 2.6 * u, LEGEND_DIM, path=FONT_BOOK)
    draw_text(cv, "10", kcx + 17.8 * u, 59.4 * u, 2.6 * u, LEGEND_DIM, path=FONT_BOOK)

    # Display window: a recessed bezel around the LCD glass.
    lx, ly, lw, lh = LCD
    bx0, by0, bx1, by1 = (lx - 9) * u, (ly - 8) * u, (lx + lw + 9) * u, (ly + lh + 8) * u
    xx, yy, s2 = cv.grid((bx0 - 12, by0 - 12, bx1 + 12, by1 + 12))
    outer = sd_round_rect(xx, yy, bx0, by0, bx1, by1, 2.2 * u)
    lower = sd_round_rect(xx, yy, bx0, by0 + 3, bx1, by1 + 3, 2.2 * u)
    cv.over(s2, cv.coverage(lower) * 0.22, (170, 175, 185))
    upper = sd_round_rect(xx, yy, bx0, by0 - 3, bx1, by1 - 3, 2.2 * u)
    cv.over(s2, cv.coverage(upper) * 0.6, (0, 0, 0))
    depth = smooth(by0, by1, yy)
    cv.over(s2, cv.coverage(outer), lerp((12, 12, 14), (24, 25, 28), depth))
    top_shadow = smooth(by0 + 5 * u, by0, yy) * cv.coverage(outer)
    cv.over(s2, top_shadow * 0.7, (0, 0, 0))
    gx0, gy0, gx1, gy1 = (lx - 3) * u, (ly - 3) * u, (lx + lw + 3) * u, (ly + lh + 3) * u
    glass = sd_round_rect(xx, yy, gx0, gy0, gx1, gy1, 1.0 * u)
    cv.over(s2, cv.coverage(glass), (22, 23, 24))
    cv.over(s2, cv.coverage(np.abs(glass) - 0.8) * 0.5, (60, 62, 66))
    xx, yy, s2 = cv.grid((lx * u, ly * u, (lx + lw) * u, (ly + lh) * u))
    cv.over(s2, np.ones_like(xx), (32, 32, 32))

    # Key legends.
    for kx_, ky_, colour, code, label, above in KEYS:
        cx = (kx_ + KEY_W / 2) * u
        cap = 3.4 * u
        top = (ky_ - 6.4) * u if above else (ky_ + KEY_H + 3.0) * u
        if label in ("<", ">"):
            draw_triangle(cv, cx, top + cap / 2, cap * 0.95, -1 if label == "<" else 1, LEGEND)
        else:
            # a true minus sign: a hyphen looks too short next to the plus
            draw_text(cv, label.replace(" -", " \u2212"), cx, top, cap, LEGEND,
                      tracking=0.06, squeeze=0.86,
                      max_width=(KEY_W - 3.0) * u)

    # Group captions, set in the accent colour between the key rows.
    draw_text(cv, "CURSOR", (425 + 34) * u, 38.2 * u, 2.7 * u, ACCENT, tracking=0.3)
    xx, yy, s2 = cv.grid((425 * u, 36 * u, 527 * u, 48 * u))
    for xa, xb in ((427.5, 447), (471, 490.5)):
        d = sd_segment(xx, yy, xa * u, 39.55 * u, xb * u, 39.55 * u, 0.22 * u)
        cv.over(s2, cv.coverage(d) * 0.8, ACCENT)
    draw_text(cv, "DATA", (493 + 17) * u, 38.2 * u, 2.7 * u, ACCENT, tracking=0.3)
    draw_text(cv, "MODE", 629 * u, 35.2 * u, 2.7 * u, ACCENT, tracking=0.3)
    xx, yy, s2 = cv.grid((560 * u, 34 * u, 700 * u, 40 * u))
    for xa, xb in ((563.5, 619), (639, 694.5)):
        d = sd_segment(xx, yy, xa * u, 36.55 * u, xb * u, 36.55 * u, 0.22 * u)
        cv.over(s2, cv.coverage(d) * 0.8, ACCENT)

    # Logo block and model line.
    mx, my, mw, mh = MENU
    lcx = (mx + mw / 2) * u
    draw_text(cv, "ZARQUIN", lcx, 20.5 * u, 12.5 * u, (236, 237, 240), tracking=0.16,
              squeeze=1.0, max_width=150 * u)
    xx, yy, s2 = cv.grid(((mx - 6) * u, 37 * u, (mx + mw + 6) * u, 41 * u))
    d = sd_round_rect(xx, yy, (mx - 4) * u, 38.4 * u, (mx + mw + 4) * u, 39.4 * u, 0.5 * u)
    cv.over(s2, cv.coverage(d), ACCENT)
    draw_text(cv, "DIGITAL SAMPLE SYNTHESIZER", lcx, 43.6 * u, 3.0 * u, LEGEND_DIM,
              tracking=0.22, max_width=(mw + 8) * u)
    draw_text(cv, "MULTITIMBRAL SOUND MODULE", lcx, 49.4 * u, 2.5 * u, LEGEND_DIM,
              path=FONT_BOOK, tracking=0.22, max_width=(mw + 8) * u, opacity=0.8)

    # Menu strip: a printed tab the pointer can open.
    xx, yy, s2 = cv.grid(((mx - 2) * u, (my - 2) * u, (mx + mw + 2) * u, (my + mh + 2) * u))
    d = sd_round_rect(xx, yy, mx * u, my * u, (mx + mw) * u, (my + mh) * u, 1.6 * u)
    cv.over(s2, cv.coverage(d), lerp((66, 68, 74), (44, 46, 51), smooth(my * u, (my + mh) * u, yy)))
    cv.over(s2, cv.coverage(np.abs(d + 0.5) - 0.7) * 0.45, (170, 172, 180))
    w = draw_text(cv, "MENU", lcx - 2 * u, (my + 2.3) * u, 3.4 * u, LEGEND, tracking=0.3,
                  shadow=False)
    tx = lcx - 2 * u + w / 2 + 4.2 * u
    draw_triangle_down(cv, tx, (my + mh / 2) * u, 2.6 * u, LEGEND)

    noise = brushed_noise(W, H)
    return cv.image(opaque=True, noise=noise)


# ----------------------------------------------------------------------------
# Key buttons: 136 x 56, a rounded key cap with a skirt, lit from above.

KEY_STYLES = {
    "grey": dict(top=(196, 196, 190), bottom=(150, 150, 145), skirt=(92, 92, 88),
                 rim=(235, 235, 230), edge=(60, 60, 58)),
    "black": dict(top=(62, 63, 67), bottom=(34, 35, 38), skirt=(14, 14, 16),
                  rim=(110, 112, 118), edge=(6, 6, 8)),
}


def make_key(style, state):
    s = KEY_STYLES[style]
    W, H = 136, 56
    cv = Canvas(W, H, 4)
    x, y, sl = cv.grid()
    down = state == "Down"
    over = state == "Over"
    press = 2.5 if down else 0.0
    x0, x1 = 6.0, W - 6.0
    y0 = 4.0 + press
    skirt_h = 2.0 if down else 4.5
    y1 = H - 9.0 + press
    face_bottom = y1 - skirt_h
    r = 6.0

    # Drop shadow on the panel; smaller once the key is pushed in.
    spread, off, op = (3.0, 1.5, 0.55) if down else (6.0, 4.0, 0.7)
    d = sd_round_rect(x, y, x0, y0 + off, x1, y1 + off, r)
    cv.over(sl, smooth(spread, -1.0, d) * op, (0, 0, 0))
    # Skirt (the key's side, seen below the face).
    d = sd_round_rect(x, y, x0, y0, x1, y1, r)
    cv.over(sl, cv.coverage(d), s["skirt"])
    cv.over(sl, cv.coverage(np.abs(d + 0.4) - 0.6) * 0.8, s["edge"])
    # Face.
    k = 1.0
    if over:
        k = 1.12
    if down:
        k = 0.86
    top, bottom = shade(s["top"], k), shade(s["bottom"], k)
    f = sd_round_rect(x, y, x0 + 1.0, y0 + 0.8, x1 - 1.0, face_bottom, r - 1)
    t = smooth(y0, face_bottom, y)
    col = lerp(top, bottom, t)
    # A soft sheen across the upper half of the cap.
    sheen = np.exp(-((y - (y0 + 8)) / 7.0) ** 2) * (0.05 if down else 0.12)
    col = col + sheen[..., None] * 255 * (0.6 if style == "grey" else 0.45)
    cv.over(sl, cv.coverage(f), np.clip(col, 0, 255))
    # Highlight along the top edge of the face, and a darker lower lip.
    hl = cv.coverage(np.abs(f + 0.9) - 0.7) * smooth(y0 + 12, y0, y)
    cv.over(sl, hl * (0.35 if down else 0.8), s["rim"])
    lo = cv.coverage(np.abs(f + 0.9) - 0.7) * smooth(face_bottom - 10, face_bottom, y)
    cv.over(sl, lo * 0.35, s["edge"])
    if down:
        # pressed in: the panel's edge shades the top of the cap
        inner = smooth(y0 + 7, y0, y) * cv.coverage(f)
        cv.over(sl, inner * 0.35, (0, 0, 0))
    return cv.image()


# ----------------------------------------------------------------------------
# Settings and back buttons: 128 x 128 round caps with an icon.

def button_cap(cv, state):
    x, y, sl = cv.grid()
    cx, cy = 64.0, 64.0
    down = state == "Down"
    over = state == "Over"
    press = 2.0 if down else 0.0
    # shadow
    d = sd_circle(x, y, cx, cy + (2.0 if down else 5.0), 50.0)
    cv.over(sl, smooth(7.0 if not down else 4.0, -2.0, d) * 0.75, (0, 0, 0))
    # outer bezel ring, fixed to the panel
    d = sd_circle(x, y, cx, cy, 54.0)
    ring = lerp((78, 80, 86), (18, 18, 20), smooth(cy - 54, cy + 54, y))
    cv.over(sl, cv.coverage(d), ring)
    d = sd_circle(x, y, cx, cy, 50.0)
    cv.over(sl, cv.coverage(d), (10, 10, 11))
    # cap
    ccy = cy + press
    d = sd_circle(x, y, cx, ccy, 47.0)
    k = 1.15 if over else (0.82 if down else 1.0)
    col = lerp(shade((74, 76, 82), k), shade((36, 37, 41), k), smooth(ccy - 47, ccy + 47, y))
    ang = np.arctan2(x - cx, -(y - ccy))
    col = col + (np.cos(2 * (ang - 0.5)) * 7.0)[..., None]
    cv.over(sl, cv.coverage(d), np.clip(col, 0, 255))
    rim = cv.coverage(np.abs(d + 1.0) - 0.9) * smooth(ccy + 20, ccy - 47, y)
    cv.over(sl, rim * (0.4 if down else 0.75), (150, 152, 160))
    icon = (255, 150, 50) if over else ((200, 200, 196) if down else (226, 226, 220))
    return cx, ccy, icon


def make_settings(state):
    cv = Canvas(128, 128, 4)
    cx, cy, icon = button_cap(cv, state)
    x, y, sl = cv.grid()
    ang = np.arctan2(x - cx, -(y - cy))
    r = np.hypot(x - cx, y - cy)
    teeth = 8
    # smooth trapezoid teeth: radius switches between root and tip
    phase = np.cos(teeth * ang)
    tip = smooth(-0.25, 0.25, phase)
    radius = 20.0 + 7.0 * tip
    d = (r - radius) * 0.9
    hole = 8.0 - r
    body = np.maximum(d, hole)
    sh = np.maximum((np.hypot(x - cx, y - cy - 1.5) - radius) * 0.9,
                    8.0 - np.hypot(x - cx, y - cy - 1.5))
    cv.over(sl, cv.coverage(sh) * 0.6, (0, 0, 0))
    cv.over(sl, cv.coverage(body), icon)
    ring = np.abs(r - 14.0) - 1.2
    cv.over(sl, cv.coverage(ring) * 0.35, (0, 0, 0))
    return cv.image()


def make_back(state):
    cv = Canvas(128, 128, 4)
    cx, cy, icon = button_cap(cv, state)
    x, y, sl = cv.grid()

    def arrow(ox, oy):
        shaft = sd_segment(x, y, cx - 14 + ox, cy + oy, cx + 20 + ox, cy + oy, 4.2)
        a = sd_segment(x, y, cx - 18 + ox, cy + oy, cx - 3 + ox, cy - 15 + oy, 4.2)
        b = sd_segment(x, y, cx - 18 + ox, cy + oy, cx - 3 + ox, cy + 15 + oy, 4.2)
        return np.minimum(shaft, np.minimum(a, b))

    cv.over(sl, cv.coverage(arrow(0, 1.5)) * 0.6, (0, 0, 0))
    cv.over(sl, cv.coverage(arrow(0, 0)), icon)
    return cv.image()


# ----------------------------------------------------------------------------
# Volume knob: 101 frames of 128 x 128, pointer from -135 to +135 degrees.
# The knurling and pointer turn; the lighting stays put.

def draw_knob(cv, cx, cy, R, angle_deg, box=None, notch_colour=(255, 140, 40)):
    x, y, sl = cv.grid(box)
    dx, dy = x - cx, y - cy
    r = np.hypot(dx, dy)
    ang = np.arctan2(dx, -dy)
    rot = math.radians(angle_deg)
    # shadow
    d = sd_circle(x, y, cx + R * 0.03, cy + R * 0.09, R * 0.96)
    cv.over(sl, smooth(R * 0.14, -R * 0.04, d) * 0.8, (0, 0, 0))
    # skirt with knurled edge
    ridges = 40
    wave = np.cos(ridges * (ang - rot))
    edge_r = R * (0.965 + 0.02 * smooth(-0.3, 0.3, wave))
    d = r - edge_r
    lit = smooth(cy + R, cy - R, y)
    base = lerp((16, 16, 18), (62, 63, 68), lit)
    ridge_band = smooth(R * 0.78, R * 0.84, r)
    base = base + (wave * 10.0 * ridge_band)[..., None]
    cv.over(sl, cv.coverage(d), np.clip(base, 0, 255))
    # step between skirt and cap: lit from above
    rc = R * 0.74
    step = sd_circle(x, y, cx, cy, rc + R * 0.05)
    nrm = -dy / np.maximum(r, 1e-3)
    col = lerp((8, 8, 9), (120, 122, 128), np.clip(0.5 + 0.5 * nrm, 0, 1))
    cv.over(sl, cv.coverage(step), col)
    # cap: machined, with a fixed anisotropic sheen
    d = sd_circle(x, y, cx, cy, rc)
    sheen = (np.cos(2 * (ang + 0.45)) * 0.5 + 0.5) ** 3
    radial = smooth(rc, 0, r)
    capc = lerp((44, 45, 50), (70, 72, 78), smooth(cy + rc, cy - rc, y))
    capc = capc + (sheen * 26.0 + radial * 6.0)[..., None]
    cv.over(sl, cv.coverage(d), np.clip(capc, 0, 255))
    rim = cv.coverage(np.abs(d + R * 0.012) - R * 0.012)
    cv.over(sl, rim * 0.5, (150, 152, 160))
    # pointer: a bright line on the cap and a notch on the skirt
    sa, ca = math.sin(rot), -math.cos(rot)
    p0, p1 = R * 0.22, R * 0.66
    seg = sd_segment(x, y, cx + sa * p0, cy + ca * p0, cx + sa * p1, cy + ca * p1, R * 0.055)
    segs = sd_segment(x, y, cx + sa * p0 + R * 0.015, cy + ca * p0 + R * 0.03,
                      cx + sa * p1 + R * 0.015, cy + ca * p1 + R * 0.03, R * 0.06)
    cv.over(sl, cv.coverage(segs) * 0.5, (0, 0, 0))
    cv.over(sl, cv.coverage(seg), (244, 244, 238))
    notch = sd_segment(x, y, cx + sa * R * 0.83, cy + ca * R * 0.83,
                       cx + sa * R * 0.93, cy + ca * R * 0.93, R * 0.035)
    cv.over(sl, cv.coverage(notch), notch_colour)


def make_knob():
    frames = []
    for i in range(101):
        cv = Canvas(128, 128, 4)
        draw_knob(cv, 64.0, 64.0, 58.0, -135.0 + 270.0 * i / 100.0,
                  notch_colour=(200, 200, 200))
        frames.append(cv.image().convert("LA"))
    # Grey with alpha: half the channels of RGBA, so the 101 frames stay small.
    strip = Image.new("LA", (128, 128 * 101))
    for i, f in enumerate(frames):
        strip.paste(f, (0, 128 * i))
    return strip


# ----------------------------------------------------------------------------
# LED: 11 frames of 40 x 32, dark at frame 0, fully lit with glow at frame 10.

def draw_led(cv, level, cx, cy, w, h):
    x, y, sl = cv.grid()
    x0, y0, x1, y1 = cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2
    # glow on the panel around the lens
    if level > 0:
        d = sd_round_rect(x, y, x0, y0, x1, y1, 3.0)
        # the halo must die out inside the 40 x 32 frame, or its edge shows
        glow = (1.0 - smooth(0.0, 8.5, d)) ** 2 * smooth(-1, 1, d)
        cv.over(sl, glow * 0.6 * level ** 1.2, (255, 110, 10))
    # bezel
    d = sd_round_rect(x, y, x0 - 2.0, y0 - 2.0, x1 + 2.0, y1 + 2.0, 4.0)
    cv.over(sl, cv.coverage(d) * (1.0 - 0.3 * level), (8, 8, 9))
    bez = cv.coverage(np.abs(d + 0.5) - 0.5) * smooth(y1 + 2, y0 - 2, y)
    cv.over(sl, bez * 0.4, (110, 112, 118))
    # lens
    d = sd_round_rect(x, y, x0, y0, x1, y1, 3.0)
    off_top, off_bottom = (74, 38, 14), (36, 17, 6)
    on_centre, on_edge = (255, 214, 120), (255, 104, 0)
    t = smooth(y0, y1, y)
    off = lerp(off_top, off_bottom, t)
    centre = np.exp(-(((x - cx) / (w * 0.32)) ** 2 + ((y - cy) / (h * 0.42)) ** 2))
    on = lerp(on_edge, on_centre, centre)
    col = off + (on - off) * level
    cv.over(sl, cv.coverage(d), np.clip(col, 0, 255))
    # gloss on the upper half of the lens
    gl = sd_round_rect(x, y, x0 + 2.5, y0 + 1.2, x1 - 2.5, cy - 0.5, 2.0)
    cv.over(sl, cv.coverage(gl) * 0.2, (255, 255, 255))


def make_led():
    strip = Image.new("RGBA", (40, 32 * 11))
    for i in range(11):
        cv = Canvas(40, 32, 4)
        draw_led(cv, i / 10.0, 20.0, 16.0, 22.0, 13.0)
        strip.paste(cv.image(), (0, 32 * i))
    return strip


# ----------------------------------------------------------------------------
# Icon: the panel in miniature: an LCD window, a knob, a lit LED.

DOT_FONT = {
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "N": ["10001", "10001", "11001", "10101", "10011", "10001", "10001"],
}


def make_icon():
    S = 1024
    cv = Canvas(S, S, 2)
    x, y, sl = cv.grid()
    m, R = 64, 190
    d = sd_round_rect(x, y, m, m + 12, S - m, S - m + 12, R)
    cv.over(sl, smooth(24, -8, d) * 0.6, (0, 0, 0))
    d = sd_round_rect(x, y, m, m, S - m, S - m, R)
    face = lerp((66, 68, 74), (26, 27, 31), smooth(m, S - m, y))
    cv.over(sl, cv.coverage(d), face)
    cv.over(sl, cv.coverage(np.abs(d + 3) - 3) * smooth(S * 0.6, m, y) * 0.5, (200, 204, 214))

    # LCD window with the name in lit dots
    wx0, wy0, wx1, wy1 = 150, 220, S - 150, 470
    xx, yy, s2 = cv.grid((wx0 - 20, wy0 - 20, wx1 + 20, wy1 + 20))
    d = sd_round_rect(xx, yy, wx0, wy0, wx1, wy1, 26)
    cv.over(s2, cv.coverage(sd_round_rect(xx, yy, wx0, wy0 + 6, wx1, wy1 + 6, 26)) * 0.3,
            (180, 184, 194))
    cv.over(s2, cv.coverage(d), (14, 14, 16))
    g = sd_round_rect(xx, yy, wx0 + 22, wy0 + 22, wx1 - 22, wy1 - 22, 10)
    cv.over(s2, cv.coverage(g), (32, 32, 32))
    text = "ZARQUIN"
    cols = len(text) * 6 - 1
    pitch = (wx1 - wx0 - 90) / cols
    dot = pitch * 0.82
    gx = (wx0 + wx1) / 2 - cols * pitch / 2
    gy = (wy0 + wy1) / 2 - 7 * pitch / 2
    lit = np.zeros_like(xx)
    unlit = np.zeros_like(xx)
    for ci, ch in enumerate(text):
        for row, bits in enumerate(DOT_FONT[ch]):
            for col, b in enumerate(bits):
                px0 = gx + (ci * 6 + col) * pitch
                py0 = gy + row * pitch
                dd = sd_round_rect(xx, yy, px0, py0, px0 + dot, py0 + dot, 1.5)
                if b == "1":
                    lit = np.maximum(lit, cv.coverage(dd))
                else:
                    unlit = np.maximum(unlit, cv.coverage(dd))
    cv.over(s2, unlit * 0.12, (90, 143, 5))
    cv.over(s2, lit, (90, 143, 5))

    # knob and a lit LED above a key
    draw_knob(cv, 330, 720, 150, 50.0, (150, 540, 520, 910))
    lx0 = 600
    led = Canvas(40, 32, 4)  # reuse the LED drawing at its own scale
    draw_led(led, 1.0, 20.0, 16.0, 22.0, 13.0)
    led_img = led.image().resize((200, 160), Image.LANCZOS)
    key_img = make_key("black", "Normal").resize((272, 112), Image.LANCZOS)
    base = cv.image()
    base.alpha_composite(led_img, (lx0 + 36, 590))
    base.alpha_composite(key_img, (lx0 - 0, 740))
    return base


# ----------------------------------------------------------------------------

def save(img, path):
    img.save(path, optimize=True)
    if shutil.which("optipng"):
        subprocess.run(["optipng", "-quiet", "-o5", "-strip", "all", path], check=True)


def preview(out_dir, path):
    panel = Image.open(os.path.join(out_dir, "Zarquin.png")).convert("RGBA")
    comp = panel.copy()

    def paste(name, box, frame=None, frames=1):
        img = Image.open(os.path.join(out_dir, name)).convert("RGBA")
        if frame is not None:
            fh = img.height // frames
            img = img.crop((0, frame * fh, img.width, (frame + 1) * fh))
        x, y, w, h = box
        img = img.resize((w * PX, h * PX), Image.LANCZOS)
        comp.alpha_composite(img, (x * PX, y * PX))

    for kx, ky, colour, code, label, above in KEYS:
        state = "Down" if code == "editSound" else ("Over" if code == "page" else "Normal")
        paste("Button%s_%s.png" % (colour.capitalize(), state), (kx, ky, KEY_W, KEY_H))
    for i, (lx, ly) in enumerate(LEDS):
        paste("LedOrange.png", (lx, ly, LED_W, LED_H), 10 if i == 0 else 0, 11)
    paste("KnobVolume.png", KNOB, 80, 101)
    paste("ButtonSettings_Normal.png", SETTINGS)
    d = ImageDraw.Draw(comp)
    lx, ly, lw, lh = LCD
    d.text(((lx + 6) * PX, (ly + 5) * PX), "SOUND  001", fill=(90, 143, 5),
           font=font(FONT_BOLD, 40))
    d.text(((CPU[0]) * PX, (CPU[1] + 1) * PX), "CPU=0.0%", fill=(160, 160, 160),
           font=font(FONT_BOOK, 40))
    comp.resize((1024, 92), Image.LANCZOS).save(path)
    comp.resize((2048, 184), Image.LANCZOS).save(path.replace(".png", "@2x.png"))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--out", default=os.path.join(here, "..", "plugin", "resources"))
    ap.add_argument("--preview", help="also write a 1024 x 92 composite preview here")
    args = ap.parse_args()
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)

    images = {"Zarquin.png": make_panel(), "KnobVolume.png": make_knob(),
              "LedOrange.png": make_led(), "Icon.png": make_icon()}
    for colour in ("Grey", "Black"):
        for state in ("Normal", "Over", "Down"):
            images["Button%s_%s.png" % (colour, state)] = make_key(colour.lower(), state)
    for state in ("Normal", "Over", "Down"):
        images["ButtonSettings_%s.png" % state] = make_settings(state)
        images["ButtonBack_%s.png" % state] = make_back(state)

    for name, img in sorted(images.items()):
        want = SIZES[name.split("_")[0].replace(".png", "")]
        if img.size != want:
            raise SystemExit("%s is %d x %d, the panel code expects %d x %d"
                             % ((name,) + img.size + want))
        path = os.path.join(out, name)
        save(img, path)
        print("%-28s %5d x %-5d %8d bytes" % (name, img.width, img.height, os.path.getsize(path)))
    if args.preview:
        preview(out, args.preview)


if __name__ == "__main__":
    sys.exit(main())
