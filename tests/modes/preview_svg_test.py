#!/usr/bin/env python3
"""preview_svg_test.py BINARY: --preview --svg for a table of records.

Each picture is parsed as XML and held to the rules of a document that is
safe to open anywhere; its cells are read back from its rectangles and
glyphs and compared with the cells that the terminal preview draws for the
same record in a pseudo-terminal (one model, two shows); and it is
rendered by a real browser (headless Chromium), whose screenshot must show
each cell's background and glyph in the record's colours.
"""
import os
import pty
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

BINARY = os.path.abspath(sys.argv[1])
SVG = "{http://www.w3.org/2000/svg}"
PALETTE = ["#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
           "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"]
PC_OF_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]  # the terminal's colour order back to the PC's
CELL_W, CELL_H = 9, 16
FAILURES = []


def fail(where, what):
    FAILURES.append(f"{where}: {what}")


def run(args, cwd, stdin=b""):
    return subprocess.run([BINARY] + args, cwd=cwd, input=stdin, capture_output=True, check=False)


# --- the table of records ---------------------------------------------------

FILLS = [177, 219, 1, 65]
LINES = ["Welcome to caf\u00e9", "\u2592 & < >", r"\x01 and \x7f", ""]


def record_text(i):
    """Record i: every colour field a different colour, so that 16 records
    give each field every colour it can hold; fills and lines rotate."""
    fields = {"BoxFore": i % 16, "BoxBack": (i + 1) % 8, "FillFore": (i + 2) % 16, "FillBack": (i + 3) % 8,
              "FillChar": FILLS[i % len(FILLS)], "DisplayFore": (i + 4) % 16, "DisplayBack": (i + 5) % 8}
    lines = LINES[i % 4:] + LINES[:i % 4]
    text = "".join(f"{name} = {value}\n" for name, value in fields.items())
    text += "".join(f'Line{n + 1} = "{line}"\n' for n, line in enumerate(lines))
    return text


# --- the picture read back --------------------------------------------------

def svg_cells(root, where):
    """{(column, row): [back, fore, glyph]} from the picture's own elements."""
    cells = {}
    width = int(root.get("width")) // CELL_W
    height = int(root.get("height")) // CELL_H
    for rect in root.iter(SVG + "rect"):
        if rect.get("x") is None:
            continue  # the black beneath everything
        x, y, w = int(rect.get("x")), int(rect.get("y")), int(rect.get("width"))
        if x % CELL_W or y % CELL_H or w % CELL_W or int(rect.get("height")) != CELL_H:
            fail(where, f"a rectangle off the grid: {rect.attrib}")
        for column in range(x // CELL_W, (x + w) // CELL_W):
            cells[(column, y // CELL_H)] = [PALETTE.index(rect.get("fill")), None, " "]
    for text in root.iter(SVG + "text"):
        row = int(float(text.get("y")) // CELL_H)
        xs = [float(v) for v in text.get("x").split()]
        if len(xs) != len(text.text):
            fail(where, f"a glyph without its own position: {text.text!r}")
            continue
        for x, glyph in zip(xs, text.text):
            column = int(x // CELL_W)
            if x != column * CELL_W + CELL_W / 2:
                fail(where, f"glyph {glyph!r} not centred on its cell")
            cells[(column, row)][1] = PALETTE.index(text.get("fill"))
            cells[(column, row)][2] = glyph
    return cells, width, height


def check_safe(data, root, title, where):
    if not data.startswith(b'<?xml version="1.0" encoding="UTF-8"?>\n'):
        fail(where, "no XML declaration for UTF-8")
    data.decode("utf-8")
    for attribute in ("width", "height", "viewBox"):
        if root.get(attribute) is None:
            fail(where, f"no {attribute}")
    if root.get("viewBox") != f"0 0 {root.get('width')} {root.get('height')}":
        fail(where, "a viewBox that is not the picture's size")
    if root.findtext(SVG + "title") != title:
        fail(where, f"title {root.findtext(SVG + 'title')!r}, not {title!r}")
    for element in root.iter():
        tag = element.tag.replace(SVG, "")
        if tag in ("script", "foreignObject", "image", "use", "a", "style", "iframe"):
            fail(where, f"a <{tag}>")
        for name, value in element.attrib.items():
            if name.lower().startswith("on") or "href" in name:
                fail(where, f"attribute {name}")
            if "url(" in value or "@import" in value or "javascript:" in value:
                fail(where, f"a reference in {name}: {value}")
    if not root.find(f"{SVG}g[@font-family]").get("font-family").endswith("monospace"):
        fail(where, "a font list that does not end in monospace")


# --- the terminal preview read back -----------------------------------------

def terminal_cells(path, cwd):
    """The cells the terminal preview draws, in xterm-256color and UTF-8."""
    pid, master = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execve(BINARY, [BINARY, "--preview", "-f", path], {"TERM": "xterm-256color", "LC_ALL": "C.UTF-8"})
    out = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    os.waitpid(pid, 0)
    os.close(master)
    cells, row, column, fore, back = {}, 0, 0, 7, 0
    for token in re.finditer(r"\x1b\(B|\x1b\[([0-9;]*)m|\r\n|\r|\n|.", out.decode("utf-8"), re.S):
        text = token.group(0)
        if text == "\x1b(B" or text == "\r":
            continue
        if text in ("\r\n", "\n"):
            row, column = row + 1, 0
        elif token.group(1) is not None:
            codes = [int(c) if c else 0 for c in token.group(1).split(";")]
            for code in codes:
                if code == 0:
                    fore, back = 7, 0
                elif 30 <= code <= 37:
                    fore = PC_OF_ANSI[code - 30]
                elif 90 <= code <= 97:
                    fore = 8 + PC_OF_ANSI[code - 90]
                elif 40 <= code <= 47:
                    back = PC_OF_ANSI[code - 40]
        else:
            cells[(column, row)] = [back, fore, text]
            column += 1
    return cells


# --- the screenshot read back -----------------------------------------------

def read_png(path):
    """Width, height and rows of (r, g, b) from an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, width = 8, b"", 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, (depth, colour, interlace)
            channels = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[i:i + 3]) for i in range(0, stride, channels)])
        previous = line
    return width, height, rows


def rgb(colour):
    return tuple(int(PALETTE[colour][i:i + 2], 16) for i in (1, 3, 5))


def coverage(pixel, back, fore):
    """How far `pixel` lies from `back` towards `fore` (0 to 1), and how far
    off the line between them it is: anti-aliasing only ever mixes the two."""
    b, f = rgb(back), rgb(fore)
    d = [y - x for x, y in zip(b, f)]
    length = sum(v * v for v in d)
    if length == 0:
        return 0.0, max(abs(p - x) for p, x in zip(pixel, b))
    t = max(0.0, min(1.0, sum((p - x) * v for p, x, v in zip(pixel, b, d)) / length))
    return t, max(abs(p - (x + t * v)) for p, x, v in zip(pixel, b, d))


def check_screenshot(png, cells, where):
    _, _, pixels = read_png(png)
    for (column, row), (back, fore, glyph) in sorted(cells.items()):
        fore = back if fore is None else fore  # a blank cell draws no glyph
        box = [pixels[y][x] for y in range(row * CELL_H, row * CELL_H + CELL_H)
               for x in range(column * CELL_W, column * CELL_W + CELL_W)]
        mixes = [coverage(p, back, fore) for p in box]
        stray = [p for p, (_, off) in zip(box, mixes) if off > 6]
        if stray:
            fail(where, f"cell {column},{row} ({glyph!r}) holds {stray[0]}, no mix of {PALETTE[back]} and "
                        f"{PALETTE[fore]}: something reached it from elsewhere")
        if not any(t < 0.05 for t, _ in mixes):
            fail(where, f"cell {column},{row} ({glyph!r}) shows no background {PALETTE[back]}")
        # A stroke of the glyph, however thin, comes near its full colour.
        if glyph != " " and fore != back and not any(t > 0.6 for t, _ in mixes):
            fail(where, f"cell {column},{row} ({glyph!r}) shows no glyph in {PALETTE[fore]}")


def main():
    browser = shutil.which("chromium-headless-shell")
    if not browser:
        print("FAIL: chromium-headless-shell is not installed (make test-deps installs it)", file=sys.stderr)
        return 1
    work = tempfile.mkdtemp()
    try:
        for i in range(16):
            where = f"record {i}"
            path = f"record-{i}.cnf"
            loaded = run(["--load", "-f", path], work, record_text(i).encode())
            if loaded.returncode != 0:
                fail(where, loaded.stderr.decode())
                continue
            shown = run(["--preview", "--svg", "-f", path], work)
            if shown.returncode != 0 or shown.stderr:
                fail(where, f"exit {shown.returncode}: {shown.stderr.decode()}")
                continue
            if run(["--preview", "--svg", "-f", path], work).stdout != shown.stdout:
                fail(where, "the same record gave other bytes")
            root = ET.fromstring(shown.stdout)
            check_safe(shown.stdout, root, path, where)
            cells, width, height = svg_cells(root, where)
            terminal = terminal_cells(path, work)
            if set(cells) != set(terminal):
                fail(where, "the picture's cells are not the terminal preview's")
            for key in sorted(set(cells) & set(terminal)):
                back, fore, glyph = cells[key]
                t_back, t_fore, t_glyph = terminal[key]
                # The terminal shows a control as a dot; the picture its glyph.
                if (back, fore if glyph != " " else t_fore) != (t_back, t_fore) or (
                        t_glyph != "." and t_glyph != glyph):
                    fail(where, f"cell {key}: picture {cells[key]}, terminal {terminal[key]}")
                    break
            svg_file = os.path.join(work, f"record-{i}.svg")
            png = os.path.join(work, f"record-{i}.png")
            open(svg_file, "wb").write(shown.stdout)
            subprocess.run([browser, "--no-sandbox", "--disable-gpu", "--hide-scrollbars", "--disable-lcd-text",
                            "--force-color-profile=srgb",
                            f"--window-size={width * CELL_W},{height * CELL_H}", f"--screenshot={png}",
                            "file://" + svg_file], capture_output=True, check=False, timeout=120)
            if not os.path.exists(png):
                fail(where, "the browser made no screenshot")
                continue
            check_screenshot(png, cells, where)
        # A title is the name as given, escaped, and nothing in it can act.
        odd = "a&b<c>\"d'.cnf"
        run(["--load", "-f", odd], work, record_text(0).encode())
        shown = run(["--preview", "--svg", "-f", odd], work)
        check_safe(shown.stdout, ET.fromstring(shown.stdout), odd, "an odd name")
    finally:
        shutil.rmtree(work)
    for failure in FAILURES:
        print("FAIL:", failure, file=sys.stderr)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
