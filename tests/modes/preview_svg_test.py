#!/usr/bin/env python3
"""preview_svg_test.py BINARY FONT [PICTURE SCRIPT]: --preview --svg as people see it.

For a table of records, each picture is rendered at 1:1 by headless
Chromium (as a page's image and as a document of its own) and by librsvg
(rsvg-convert), and every pixel of each rendering is compared with the PC
text cell it stands for: the terminal preview's cells (read from a
pseudo-terminal) drawn in the PC palette with the glyphs of FONT, which
this test reads itself. No pixel may differ, in any renderer. Each
picture is held to xmllint, a strict XML parser, and to the rules of a
document that is safe to open anywhere, and gives the same bytes in any
locale and on every run; titles made of names that XML cannot hold come
out escaped. With PICTURE and SCRIPT, the README's picture is the one
SCRIPT draws now.
"""
import gzip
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
FONT = sys.argv[2]
SVG = "{http://www.w3.org/2000/svg}"
XLINK = "{http://www.w3.org/1999/xlink}"
PALETTE = ["#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
           "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"]
PC_OF_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]  # the terminal's colour order back to the PC's
CELL_W, CELL_H = 9, 16
FAILURES = []


def fail(where, what):
    FAILURES.append(f"{where}: {what}")


def run(args, cwd, stdin=b"", locale="C.UTF-8"):
    env = {"LC_ALL": locale} if locale is not None else {}
    return subprocess.run([BINARY] + args, cwd=cwd, input=stdin, capture_output=True, check=False, env=env)


# --- the table of records ---------------------------------------------------

# Shade, block, box-drawing and letter fills, the line graphics' edges
# (0xc0-0xdf have a ninth column, 0xba and 0xb0-0xb2 none), the blanks,
# and control bytes, which the picture draws as their glyphs.
FILLS = [177, 219, 205, 196, 65, 7, 0, 255, 176, 178, 1, 127, 220, 223, 186, 32]
LINES = ["Welcome to caf\u00e9", "Stra\u00dfe & <G\u00e4ste>", "\u2554\u2550\u2557 \u2551 \u255a\u2550\u255d "
         "\u2500\u253c\u2500 \u2502", "\u2591\u2592\u2593\u2588 \u2580\u2584\u258c\u2590", "a ]]> b",
         "\x01 \x02 \x7f controls", "", "0123456789" * 4]


def line_bytes(line):
    return line.encode("cp437")


def text_literal(data):
    """A line as the record's text writes it: controls as \\xHH."""
    out = ""
    for byte, char in zip(data, data.decode("cp437")):
        if byte < 0x20 or byte == 0x7f:
            out += f"\\x{byte:02x}"
        elif char in '"\\':
            out += "\\" + char
        else:
            out += char
    return out


def record_fields(i):
    """Record i: every colour field a different colour, so that 16 records
    give each field every colour it can hold; fills and lines rotate."""
    fields = {"BoxFore": i % 16, "BoxBack": (i + 1) % 8, "FillFore": (i + 2) % 16, "FillBack": (i + 3) % 8,
              "FillChar": FILLS[i % len(FILLS)], "DisplayFore": (i + 4) % 16, "DisplayBack": (i + 5) % 8}
    lines = [line_bytes(LINES[(i + k) % len(LINES)]) for k in range(4)]
    return fields, lines


def record_text(fields, lines):
    text = "".join(f"{name} = {value}\n" for name, value in fields.items())
    text += "".join(f'Line{n + 1} = "{text_literal(line)}"\n' for n, line in enumerate(lines))
    return text.encode("utf-8")


def sample_bytes(fields, lines):
    """{(column, row): byte} of the box as the record lays it out: the
    frame, the fill, the lines centred on it (the odd blank on the right)."""
    cells = {}
    for column in range(48):
        cells[(column, 0)] = 0xc9 if column == 0 else 0xbb if column == 47 else 0xcd
        cells[(column, 7)] = 0xc8 if column == 0 else 0xbc if column == 47 else 0xcd
    for row in range(1, 7):
        cells[(0, row)] = cells[(47, row)] = 0xba
        text = lines[row - 2].strip(b" ") if 2 <= row <= 5 else b""
        start = 1 + (46 - len(text)) // 2
        for column in range(1, 47):
            inside = start <= column < start + len(text)
            cells[(column, row)] = text[column - start] if inside else fields["FillChar"]
    return cells


# --- the terminal preview read back -----------------------------------------

def terminal_cells(path, cwd):
    """{(column, row): [back, fore, character]} as the terminal preview
    draws them, in xterm-256color and UTF-8."""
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
            for code in [int(c) if c else 0 for c in token.group(1).split(";")]:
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


def pc_cells(terminal, laid_out, where):
    """{(column, row): (back, fore, byte)}: the terminal's colours and
    characters as code page 437 bytes. Where the terminal shows a control
    as '.', the byte is the record's own, which must be a control."""
    cells = {}
    if set(laid_out) - set(terminal):
        fail(where, f"the terminal shows no cell at {sorted(set(laid_out) - set(terminal))[:3]}")
    for key, (back, fore, char) in terminal.items():
        if key in laid_out:
            byte = laid_out[key]
            shown = "." if byte < 0x20 or byte == 0x7f else bytes([byte]).decode("cp437")
            if shown != char:
                fail(where, f"cell {key}: the terminal shows {char!r} where the record has byte {byte:#x}")
        else:
            byte = char.encode("cp437")[0]  # the labels, ASCII
        cells[key] = (back, fore, byte)
    return cells


# --- the PC font, read here on its own --------------------------------------

def read_font(path):
    """256 glyphs of 16 row bytes from a PSF file, version 1 or 2, gzip or not."""
    data = open(path, "rb").read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    if data[:2] == b"\x36\x04":
        assert data[2] & 1 == 0 and data[3] == 16, "a PSF1 font of 256 glyphs of 8x16"
        start = 4
    else:
        assert data[:4] == b"\x72\xb5\x4a\x86", "a PSF font"
        start, _, count, size, height, width = struct.unpack("<6I", data[8:32])
        assert (count, size, height, width) == (256, 16, 16, 8), "a PSF2 font of 256 glyphs of 8x16"
    return [data[start + 16 * g:start + 16 * g + 16] for g in range(256)]


def glyph_pixels(font, byte):
    """16 rows of 9 booleans: the PC's cell, its ninth column a copy of the
    eighth for the line graphics 0xc0-0xdf; 0x00, 0x20 and 0xff blank."""
    if byte in (0x00, 0x20, 0xff):
        return [[False] * 9 for _ in range(16)]
    rows = []
    for bits in font[byte]:
        row = [bool(bits & (0x80 >> x)) for x in range(8)]
        row.append(row[7] if 0xc0 <= byte <= 0xdf else False)
        rows.append(row)
    return rows


def rgb(colour):
    return tuple(int(PALETTE[colour][i:i + 2], 16) for i in (1, 3, 5))


def expected_picture(cells, font, width, height):
    """Rows of (r, g, b): each cell's pixel its foreground or background,
    black beyond the cells."""
    pixels = [[(0, 0, 0)] * width for _ in range(height)]
    for (column, row), (back, fore, byte) in cells.items():
        for y, line in enumerate(glyph_pixels(font, byte)):
            for x, on in enumerate(line):
                pixels[row * CELL_H + y][column * CELL_W + x] = rgb(fore if on else back)
    return pixels


# --- the picture as a document ----------------------------------------------

ELEMENTS = {"svg", "title", "defs", "path", "rect", "g", "use"}
ATTRIBUTES = {"xmlns", "width", "height", "viewBox", "shape-rendering", "id", "d", "x", "y", "fill", XLINK + "href"}


def check_document(data, root, title, where):
    """The rules of a picture that is safe to open anywhere, on the parsed
    document: only the elements and attributes of rectangles, paths and
    their uses, no script, event attribute, style, font, text or
    foreignObject, no reference but to the document's own glyphs."""
    if not data.startswith(b'<?xml version="1.0" encoding="UTF-8"?>\n'):
        fail(where, "no XML declaration for UTF-8")
    if root.tag != SVG + "svg":
        fail(where, f"the root is {root.tag}")
    if root.get("viewBox") != f"0 0 {root.get('width')} {root.get('height')}":
        fail(where, "a viewBox that is not the picture's size")
    if root.get("shape-rendering") != "crispEdges":
        fail(where, "edges that may be smoothed")
    if root.findtext(SVG + "title") != title:
        fail(where, f"title {root.findtext(SVG + 'title')!r}, not {title!r}")
    glyphs = {path.get("id") for path in root.iterfind(f"{SVG}defs/{SVG}path")}
    for element in root.iter():
        tag = element.tag.replace(SVG, "")
        if tag not in ELEMENTS:
            fail(where, f"a <{tag}>")
        for name, value in element.attrib.items():
            if name not in ATTRIBUTES:
                fail(where, f"an attribute {name}")
            if "url(" in value or "@import" in value or ":" in value and name != XLINK + "href":
                fail(where, f"a reference in {name}: {value}")
            if name in ("x", "y", "width", "height") and not value.isdigit():
                fail(where, f"{name}={value!r}, not a whole pixel")
        if tag == "use" and (element.get(XLINK + "href", "")[1:] not in glyphs
                             or not element.get(XLINK + "href").startswith("#")):
            fail(where, f"a use of {element.get(XLINK + 'href')!r}, not a glyph of the document")
        if tag == "path" and not re.fullmatch(r"([Mm]-?\d+ -?\d+h\d+v\d+h-\d+z)+", element.get("d", "")):
            fail(where, f"a glyph that is not whole pixels: {element.get('d')}")
    if len(glyphs) != len(list(root.iterfind(f"{SVG}defs/{SVG}path"))):
        fail(where, "a glyph drawn twice")


# --- a rendering read back --------------------------------------------------

def read_png(path):
    """Rows of (r, g, b) from an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, width, height, channels = 8, b"", 0, 0, 3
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
        if kind == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 255
        elif kind == 2:
            line = bytearray((a + b) & 255 for a, b in zip(line, previous))
        elif kind == 3:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + (left + previous[i]) // 2) & 255
        elif kind == 4:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                up = previous[i]
                corner = previous[i - channels] if i >= channels else 0
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[i:i + 3]) for i in range(0, stride, channels)])
        previous = line
    return rows


def compare(shown, expected, left, top, where):
    """The pixels that differ from the PC's; the first few are named."""
    differ = 0
    for y, row in enumerate(expected):
        for x, want in enumerate(row):
            got = shown[top + y][left + x] if top + y < len(shown) and left + x < len(shown[top + y]) else None
            if got != want:
                if differ < 3:
                    fail(where, f"pixel {x},{y} (cell {x // CELL_W},{y // CELL_H}) is {got}, the PC's {want}")
                differ += 1
    if differ > 3:
        fail(where, f"... {differ} pixels differ in all")
    return differ


# --- the renderers ----------------------------------------------------------

def chromium(browser, url, width, height, png):
    # The sandbox needs a user namespace that root does not get here.
    sandbox = ["--no-sandbox"] if os.geteuid() == 0 else []
    subprocess.run([browser, *sandbox, "--disable-gpu", "--hide-scrollbars", "--force-device-scale-factor=1",
                    "--force-color-profile=srgb", f"--window-size={width},{height}", f"--screenshot={png}", url],
                   capture_output=True, check=False, timeout=120)
    return os.path.exists(png)


def main():
    missing = [tool for tool in ("chromium-headless-shell", "rsvg-convert", "xmllint") if not shutil.which(tool)]
    if missing:
        print(f"FAIL: {', '.join(missing)} not installed (make test-deps installs them)", file=sys.stderr)
        return 1
    font = read_font(FONT)
    work = tempfile.mkdtemp()
    try:
        pictures = []  # (where, svg file, the PC's pixels)
        for i in range(16):
            where = f"record {i}"
            path = f"record-{i}.cnf"
            fields, lines = record_fields(i)
            loaded = run(["--load", "-f", path], work, record_text(fields, lines))
            if loaded.returncode != 0:
                fail(where, loaded.stderr.decode())
                continue
            shown = run(["--preview", "--svg", "-f", path], work)
            if shown.returncode != 0 or shown.stderr:
                fail(where, f"exit {shown.returncode}: {shown.stderr.decode()}")
                continue
            for locale in ("C", "POSIX", None, "C.UTF-8"):
                if run(["--preview", "--svg", "-f", path], work, locale=locale).stdout != shown.stdout:
                    fail(where, f"other bytes in the locale {locale}")
            root = ET.fromstring(shown.stdout)
            check_document(shown.stdout, root, path, where)
            cells = pc_cells(terminal_cells(path, work), sample_bytes(fields, lines), where)
            width, height = int(root.get("width")), int(root.get("height"))
            if width != CELL_W * (1 + max(c for c, _ in cells)):
                fail(where, f"{width} pixels wide for {1 + max(c for c, _ in cells)} columns")
            if height != CELL_H * (1 + max(r for _, r in cells)):
                fail(where, f"{height} pixels tall for {1 + max(r for _, r in cells)} rows")
            svg_file = os.path.join(work, f"record-{i}.svg")
            open(svg_file, "wb").write(shown.stdout)
            pictures.append((where, svg_file, expected_picture(cells, font, width, height)))

        # Titles: the name as given, every character XML cannot hold written
        # \xHH as messages write it.
        titles = {"odd&<>]]>\"'.cnf": "odd&<>]]>\"'.cnf", "x\ufffe.cnf": r"x\xef\xbf\xbe.cnf",
                  "x\uffff.cnf": r"x\xef\xbf\xbf.cnf", "x\ufdd0.cnf": r"x\xef\xb7\x90.cnf",
                  "x\x01.cnf": r"x\x01.cnf", "x\udcff.cnf": r"x\xff.cnf", "caf\u00e9.cnf": "caf\u00e9.cnf"}
        documents = [svg for _, svg, _ in pictures]
        fields, lines = record_fields(0)
        for n, (name, title) in enumerate(titles.items()):
            where = f"the name {name!r}"
            raw = os.fsencode(name)
            run(["--load", "-f", raw], work, record_text(fields, lines))
            shown = run(["--preview", "--svg", "-f", raw], work)
            if shown.returncode != 0:
                fail(where, shown.stderr.decode(errors="replace"))
                continue
            documents.append(os.path.join(work, f"title-{n}.svg"))
            open(documents[-1], "wb").write(shown.stdout)
            check_document(shown.stdout, ET.fromstring(shown.stdout), title, where)
        strict = subprocess.run(["xmllint", "--noout", *documents], capture_output=True, check=False)
        if strict.returncode != 0 or strict.stderr:
            fail("xmllint", strict.stderr.decode(errors="replace")[:2000])

        # librsvg, what wikis and desktop viewers draw SVG with: each picture.
        disagree = {"librsvg": 0, "Chromium, a page's images": 0, "Chromium, a document": 0}
        for where, svg_file, expected in pictures:
            png = svg_file[:-4] + ".rsvg.png"
            subprocess.run(["rsvg-convert", "-o", png, svg_file], capture_output=True, check=False)
            if not os.path.exists(png):
                fail(where, "rsvg-convert made no picture")
                continue
            disagree["librsvg"] += compare(read_png(png), expected, 0, 0, f"{where}, librsvg")

        # Chromium: every picture as an image of one page, as a forge shows
        # one, in one run; grey between them shows anything drawn outside.
        browser = shutil.which("chromium-headless-shell")
        across, gap = 4, 8
        width = max(len(e[0]) for _, _, e in pictures) + gap
        height = max(len(e) for _, _, e in pictures) + gap
        places = [((n % across) * width, (n // across) * height) for n in range(len(pictures))]
        page = os.path.join(work, "page.html")
        with open(page, "w") as out:
            out.write("<!DOCTYPE html><html><body style='margin:0;background:#808080'>\n")
            for (left, top), (_, svg_file, _) in zip(places, pictures):
                out.write(f"<img src='{os.path.basename(svg_file)}' style='position:absolute;left:{left}px;"
                          f"top:{top}px'>\n")
            out.write("</body></html>\n")
        png = os.path.join(work, "page.png")
        rows = (len(pictures) + across - 1) // across
        if not chromium(browser, "file://" + page, across * width, rows * height, png):
            fail("Chromium", "no screenshot of the page")
        else:
            shot = read_png(png)
            for (left, top), (where, _, expected) in zip(places, pictures):
                disagree["Chromium, a page's images"] += compare(shot, expected, left, top, f"{where}, Chromium")
                beside = [shot[top + y][left + len(expected[0]) + 1] for y in range(len(expected))]
                below = shot[top + len(expected) + 1][left:left + len(expected[0])]
                if any(p != (128, 128, 128) for p in beside + below):
                    fail(f"{where}, Chromium", "something drawn outside the picture")
        # And one opened as a document of its own, as a browser's tab shows it.
        where, svg_file, expected = pictures[0]
        png = os.path.join(work, "document.png")
        if not chromium(browser, "file://" + svg_file, len(expected[0]), len(expected), png):
            fail("Chromium", "no screenshot of the document")
        else:
            disagree["Chromium, a document"] += compare(read_png(png), expected, 0, 0, f"{where}, Chromium alone")
        print("pixels that differ from the PC's: " + ", ".join(f"{k} {v}" for k, v in disagree.items()))

        # The README's picture is the one its script draws now.
        if len(sys.argv) > 4:
            again = os.path.join(work, "readme.svg")
            made = subprocess.run([sys.argv[4], BINARY, again], capture_output=True, check=False)
            if made.returncode != 0 or open(again, "rb").read() != open(sys.argv[3], "rb").read():
                fail("the README's picture", f"not what the program draws now (make picture): {made.stderr!r}")
    finally:
        shutil.rmtree(work)
    for failure in FAILURES:
        print("FAIL:", failure, file=sys.stderr)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
