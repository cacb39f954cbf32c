"""A small two-colour GIF writer for the registration picture."""

import struct

# 3x5 digit glyphs, one string per row.
_GLYPHS = {
    "0": ("###", "#.#", "#.#", "#.#", "###"), "1": (".#.", "##.", ".#.", ".#.", "###"),
    "2": ("###", "..#", "###", "#..", "###"), "3": ("###", "..#", ".##", "..#", "###"),
    "4": ("#.#", "#.#", "###", "..#", "..#"), "5": ("###", "#..", "###", "..#", "###"),
    "6": ("###", "#..", "###", "#.#", "###"), "7": ("###", "..#", ".#.", ".#.", ".#."),
    "8": ("###", "#.#", "###", "#.#", "###"), "9": ("###", "#.#", "###", "..#", "###"),
}


def _pixels(code, width, height):
    rows = [[0] * width for _ in range(height)]
    scale = 6
    x = 6
    for ch in code:
        glyph = _GLYPHS.get(ch, _GLYPHS["0"])
        for gy, line in enumerate(glyph):
            for gx, c in enumerate(line):
                if c != "#":
                    continue
                for dy in range(scale):
                    for dx in range(scale):
                        px, py = x + gx * scale + dx, 5 + gy * scale + dy
                        if px < width and py < height:
                            rows[py][px] = 1
        x += 4 * scale
    return [p for row in rows for p in row]


def _lzw_uncompressed(pixels, min_code=7):
    # Every code is a literal; a clear code before the table would grow past
    # the code width keeps the width fixed at min_code + 1 bits.
    clear, end = 1 << min_code, (1 << min_code) + 1
    width = min_code + 1
    codes = [clear]
    run = 0
    for p in pixels:
        if run == (1 << min_code) - 3:
            codes.append(clear)
            run = 0
        codes.append(p)
        run += 1
    codes.append(end)
    out = bytearray()
    acc = bits = 0
    for c in codes:
        acc |= c << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc & 0xFF)
    return min_code, bytes(out)


def captcha_gif(code, width=120, height=40):
    min_code, data = _lzw_uncompressed(_pixels(code, width, height))
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", width, height, 0x80, 0, 0)   # 2-colour global table
    out += b"\xff\xff\xff\x20\x30\x60"
    out += b"," + struct.pack("<HHHHB", 0, 0, width, height, 0)
    out.append(min_code)
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out += b"\x00;"
    return bytes(out)
