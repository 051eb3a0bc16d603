#!/usr/bin/env python3
"""Draws the browse button's icon: a 32 x 32, 16-colour open folder.

Run by hand from the repository root:  python3 tools/icongen/icongen.py
It writes resources/folder.ico (one 4-bit image with its transparency mask)
and prints the picture as text. The output is the same on every run.
"""
import os
import struct
import sys

SIZE = 32

# The standard 16-colour palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, OLIVE, SILVER, GRAY, YELLOW, WHITE = 0, 3, 7, 8, 11, 15
CHARS = {None: ".", BLACK: "k", OLIVE: "o", SILVER: "s", GRAY: "g",
         YELLOW: "y", WHITE: "w"}


def draw():
    px = [[None] * SIZE for _ in range(SIZE)]

    def fill(x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                px[y][x] = colour

    def frame(x0, y0, x1, y1, colour):
        for x in range(x0, x1 + 1):
            px[y0][x] = px[y1][x] = colour
        for y in range(y0, y1 + 1):
            px[y][x0] = px[y][x1] = colour

    # Back of the folder with its tab.
    fill(2, 5, 11, 7, OLIVE)
    frame(2, 5, 11, 7, BLACK)
    px[5][2] = px[5][11] = None
    fill(1, 7, 25, 26, OLIVE)
    frame(1, 7, 25, 26, BLACK)
    for x in range(3, 11):
        px[6][x] = YELLOW

    # A sheet of paper standing in it.
    fill(5, 9, 22, 20, WHITE)
    frame(5, 9, 22, 20, BLACK)
    for y in (12, 14, 16, 18):
        for x in range(8, 20):
            px[y][x] = SILVER if x % 5 else GRAY

    # The front flap, opened towards the viewer: a parallelogram whose top
    # edge leans right.
    top, bottom = 14, 26
    for y in range(top, bottom + 1):
        lean = (bottom - y) * 6 // (bottom - top)
        left, right = 1 + lean, 25 + lean
        for x in range(left, min(right, SIZE - 1) + 1):
            px[y][x] = YELLOW
        px[y][left] = BLACK
        px[y][min(right, SIZE - 1)] = BLACK
    for x in range(7, min(31, SIZE - 1) + 1):
        px[top][x] = BLACK
    for x in range(1, 26):
        px[bottom][x] = BLACK
    # Light along the flap's upper edge.
    lean = (bottom - top - 1) * 6 // (bottom - top)
    for x in range(2 + lean, 24 + lean):
        px[top + 1][x] = WHITE
    return px


def ico_bytes(px):
    xor_rows, and_rows = [], []
    for y in reversed(range(SIZE)):  # bottom-up
        row = bytearray()
        for x in range(0, SIZE, 2):
            hi = px[y][x] if px[y][x] is not None else 0
            lo = px[y][x + 1] if px[y][x + 1] is not None else 0
            row.append(hi << 4 | lo)
        xor_rows.append(bytes(row))
        bits = 0
        for x in range(SIZE):
            bits = bits << 1 | (1 if px[y][x] is None else 0)
        and_rows.append(bits.to_bytes(SIZE // 8, "big"))
    xor = b"".join(xor_rows)
    mask = b"".join(and_rows)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0,
                         len(xor) + len(mask), 0, 0, 16, 0)
    image = header + palette + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main():
    px = draw()
    for row in px:
        print("".join(CHARS[c] for c in row))
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out = os.path.join(root, "resources", "folder.ico")
    with open(out, "wb") as f:
        f.write(ico_bytes(px))
    print("wrote", out, file=sys.stderr)


if __name__ == "__main__":
    main()
