#!/usr/bin/env python3
"""Makes the program's generated resources from code alone (standard library):
the application icon (resources/generated/zorvi.ico, 16, 32 and 48 pixels)
and the eight event sounds (resources/generated/sound_<name>.wav, WAVE
resources 201-208), and through art.py the theme's image strips, logos and
avatars with their resource script. The output is committed; run this again
after a change (with Debian's python3 and python3-pil):

    python3 resources/tools/make_resources.py
"""
import math
import os
import struct
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(os.path.dirname(HERE), "generated")
RATE = 22050


# ---- Sounds ---------------------------------------------------------------------------

def tone(freq, seconds, volume=0.5, harmonics=((1, 1.0),), attack=0.008, decay=6.0, vibrato=0.0):
    """A note with a short attack and an exponential decay, as float samples."""
    n = int(RATE * seconds)
    out = []
    for i in range(n):
        t = i / RATE
        env = min(1.0, t / attack) * math.exp(-decay * t)
        f = freq * (1.0 + vibrato * math.sin(2 * math.pi * 28 * t))
        s = sum(a * math.sin(2 * math.pi * f * k * t) for k, a in harmonics)
        out.append(volume * env * s)
    # A few milliseconds of fade at the end so that no note ends in a click.
    fade = min(n, int(RATE * 0.006))
    for i in range(fade):
        out[n - 1 - i] *= i / fade
    return out


def silence(seconds):
    return [0.0] * int(RATE * seconds)


def mix_at(base, part, offset_seconds):
    start = int(RATE * offset_seconds)
    need = start + len(part)
    if len(base) < need:
        base.extend([0.0] * (need - len(base)))
    for i, s in enumerate(part):
        base[start + i] += s
    return base


BELL = ((1, 1.0), (2, 0.35), (3, 0.12))
SOFT = ((1, 1.0), (2, 0.15))


def sound_msg_in():  # a rising two-note chime
    s = mix_at([], tone(659.3, 0.35, 0.45, BELL, decay=9), 0)
    return mix_at(s, tone(880.0, 0.45, 0.45, BELL, decay=8), 0.11)


def sound_msg_out():  # one short soft blip
    return tone(987.8, 0.12, 0.35, SOFT, decay=25)


def sound_online():  # three rising notes
    s = []
    for k, f in enumerate((523.3, 659.3, 784.0)):
        mix_at(s, tone(f, 0.25, 0.35, SOFT, decay=12), k * 0.08)
    return s


def sound_offline():  # two falling notes
    s = mix_at([], tone(659.3, 0.25, 0.35, SOFT, decay=12), 0)
    return mix_at(s, tone(440.0, 0.35, 0.35, SOFT, decay=10), 0.12)


def sound_auth():  # a double knock
    s = mix_at([], tone(392.0, 0.12, 0.5, ((1, 1.0), (3, 0.3)), decay=30), 0)
    return mix_at(s, tone(392.0, 0.16, 0.5, ((1, 1.0), (3, 0.3)), decay=30), 0.14)


def sound_buzz():  # a low buzz with a tremble
    return tone(150.0, 0.45, 0.45, ((1, 1.0), (2, 0.5), (3, 0.33), (5, 0.2)), attack=0.02, decay=3,
                vibrato=0.04)


def sound_mail():  # a bright bell
    s = mix_at([], tone(1318.5, 0.5, 0.3, BELL, decay=7), 0)
    return mix_at(s, tone(1046.5, 0.5, 0.25, BELL, decay=7), 0.09)


def sound_error():  # two low descending tones
    s = mix_at([], tone(311.1, 0.18, 0.45, SOFT, decay=8), 0)
    return mix_at(s, tone(233.1, 0.3, 0.45, SOFT, decay=8), 0.16)


SOUNDS = [("msg_in", sound_msg_in), ("msg_out", sound_msg_out), ("online", sound_online),
          ("offline", sound_offline), ("auth", sound_auth), ("buzz", sound_buzz),
          ("mail", sound_mail), ("error", sound_error)]


def write_wave(path, samples):
    peak = max(1e-9, max(abs(s) for s in samples))
    scale = min(1.0, 0.85 / peak) * 32767
    frames = b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s * scale / 32767)) * 32767))
                      for s in samples)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


# ---- The application icon ---------------------------------------------------------------

def icon_pixels(size):
    """A blue speech bubble with a white "Z", supersampled 4x4, as BGRA rows top-down."""
    sub = 4
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(sub):
                for sx in range(sub):
                    u = (x + (sx + 0.5) / sub) / size
                    v = (y + (sy + 0.5) / sub) / size
                    c = icon_sample(u, v)
                    a = c[3]
                    acc[0] += c[0] * a
                    acc[1] += c[1] * a
                    acc[2] += c[2] * a
                    acc[3] += a
            n = sub * sub
            alpha = acc[3] / n
            if alpha > 0:
                r, g, b = (acc[i] / acc[3] for i in range(3))
            else:
                r = g = b = 0
            row.append((int(b), int(g), int(r), int(round(alpha * 255))))
        rows.append(row)
    return rows


def icon_sample(u, v):
    """Colour (r, g, b, alpha) at a point of the unit square."""
    cx, cy, radius = 0.5, 0.45, 0.42
    d = math.hypot(u - cx, v - cy)
    in_bubble = d <= radius
    # The bubble's tail, bottom left.
    in_tail = (0.16 <= u <= 0.42 and 0.70 <= v <= 0.96 and (u - 0.16) * 1.0 >= (v - 0.70) * 0.55 - 0.0
               and v - 0.70 <= (0.42 - u) * 1.1)
    if not (in_bubble or in_tail):
        return (0, 0, 0, 0.0)
    if in_bubble and d > radius - 0.045:
        return (24, 70, 150, 1.0)  # outline
    # The "Z": top bar, bottom bar and the diagonal.
    zx0, zx1, zy0, zy1, w = 0.30, 0.70, 0.25, 0.65, 0.085
    in_z = False
    if zx0 <= u <= zx1 and zy0 <= v <= zy0 + w:
        in_z = True
    if zx0 <= u <= zx1 and zy1 - w <= v <= zy1:
        in_z = True
    if zy0 <= v <= zy1:
        # The diagonal from the top right to the bottom left.
        t = (v - zy0) / (zy1 - zy0)
        line_x = zx1 - t * (zx1 - zx0)
        if abs(u - line_x) <= w * 0.75:
            in_z = True
    if in_z and in_bubble:
        return (255, 255, 255, 1.0)
    # A vertical gradient from light to deep blue.
    t = max(0.0, min(1.0, v))
    return (int(90 - 50 * t), int(160 - 70 * t), int(240 - 50 * t), 1.0)


def icon_entry(size):
    rows = icon_pixels(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = b"".join(bytes(p) for row in reversed(rows) for p in row)
    mask_row_bytes = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_row_bytes)
        for x, p in enumerate(row):
            if p[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + xor + bytes(mask)


def write_icon(path, sizes):
    entries = [icon_entry(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, e in zip(sizes, entries):
        out += struct.pack("<BBBBHHII", s if s < 256 else 0, s if s < 256 else 0, 0, 0, 1, 32, len(e), offset)
        offset += len(e)
    out += b"".join(entries)
    with open(path, "wb") as f:
        f.write(out)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, make in SOUNDS:
        write_wave(os.path.join(OUT, "sound_%s.wav" % name), make())
    write_icon(os.path.join(OUT, "zorvi.ico"), (16, 32, 48))
    # The theme's strips and pictures need python3-pil; see art.py.
    import art
    art.make_art(OUT)


if __name__ == "__main__":
    main()
