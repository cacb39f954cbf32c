"""The line format: tab-separated fields, four escapes, decimal numbers."""

STATUS_WORDS = ("online", "ffc", "away", "na", "occupied", "dnd", "invisible", "offline")
OFFLINE = 7
INVISIBLE = 6

_ESCAPES = {"\\": "\\\\", "\t": "\\t", "\n": "\\n", "\r": "\\r"}
_UNESCAPES = {"\\": "\\", "t": "\t", "n": "\n", "r": "\r"}


def escape(text):
    text = "" if text is None else str(text)
    if not any(c in text for c in _ESCAPES):
        return text
    return "".join(_ESCAPES.get(c, c) for c in text)


def unescape(field):
    if "\\" not in field:
        return field
    out = []
    i = 0
    n = len(field)
    while i < n:
        c = field[i]
        if c == "\\" and i + 1 < n and field[i + 1] in _UNESCAPES:
            out.append(_UNESCAPES[field[i + 1]])
            i += 2
        else:
            # A backslash before any other character stays a backslash and
            # the next character is read normally.
            out.append(c)
            i += 1
    return "".join(out)


def split_line(line):
    """Split one received line (without its LF) into unescaped fields."""
    if line.endswith("\r"):
        line = line[:-1]
    if not line:
        return []
    return [unescape(f) for f in line.split("\t")]


def join_line(*fields):
    """Build one line (without its LF) from fields; numbers are written in decimal."""
    return "\t".join(escape(f) for f in fields)


def number(field):
    """Read a number the way the client does: leading spaces, optional '-', digits."""
    if field is None:
        return 0
    s = str(field).lstrip(" ")
    neg = s.startswith("-")
    if neg:
        s = s[1:]
    digits = ""
    for c in s:
        if "0" <= c <= "9":
            digits += c
        else:
            break
    if not digits:
        return 0
    value = int(digits)
    return -value if neg else value


def status_code(word):
    """An unknown word reads as online, as the client reads it."""
    try:
        return STATUS_WORDS.index(word)
    except ValueError:
        return 0


def status_word(code):
    if 0 <= code < len(STATUS_WORDS):
        return STATUS_WORDS[code]
    return "offline"
