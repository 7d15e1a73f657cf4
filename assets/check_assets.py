#!/usr/bin/env python3
"""Checks the made assets byte by byte: the JPEG's markers and the icon's directory.

Usage: check_assets.py splash.jpg icon.ico
Exits non-zero, naming the first property that is wrong.
"""
import struct
import sys

WANTED_BYTES = 61550
ICON_SIZES = [48, 32, 16]


def fail(message):
    raise SystemExit(f"check_assets: {message}")


def check_splash(path):
    data = open(path, "rb").read()
    if data[:2] != b"\xff\xd8":
        fail(f"{path}: no JPEG start marker")
    if data[2:4] != b"\xff\xe0" or data[6:11] != b"JFIF\0":
        fail(f"{path}: the first segment is not JFIF APP0")
    major, minor, unit, x_density, y_density = struct.unpack(">BBBHH", data[11:18])
    if (major, minor) != (1, 2):
        fail(f"{path}: JFIF version {major}.{minor:02d}, not 1.02")
    if (unit, x_density, y_density) != (1, 96, 96):
        fail(f"{path}: density unit {unit}, {x_density} x {y_density}, not 96 x 96 dpi")

    pos, frames = 2, []
    while pos < len(data):
        if data[pos] != 0xFF:
            fail(f"{path}: lost marker sync at byte {pos}")
        marker = data[pos + 1]
        if marker == 0xD9:
            break
        length = struct.unpack(">H", data[pos + 2:pos + 4])[0]
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            frames.append((marker, data[pos + 4:pos + 2 + length]))
        if marker == 0xDA:
            break  # entropy-coded data follows; one scan is all a baseline picture has
        pos += 2 + length
    if len(frames) != 1 or frames[0][0] != 0xC0:
        fail(f"{path}: frame markers {[hex(m) for m, _ in frames]}, not one baseline SOF0")
    precision, height, width, components = struct.unpack(">BHHB", frames[0][1][:6])
    if (precision, width, height, components) != (8, 350, 250, 3):
        fail(f"{path}: {width} x {height}, {precision}-bit, {components} components")
    for i in range(components):
        sampling = frames[0][1][6 + 3 * i + 1]
        if sampling != 0x11:
            fail(f"{path}: component {i + 1} sampled {sampling >> 4}x{sampling & 15}, not 1x1")
    if data[-2:] != b"\xff\xd9":
        fail(f"{path}: does not end with the end-of-image marker")
    print(f"check_assets: {path}: baseline JFIF 1.02, 350 x 250, 4:4:4, 96 dpi, "
          f"{len(data)} bytes ({len(data) - WANTED_BYTES:+d} from {WANTED_BYTES})")


def check_icon(path):
    data = open(path, "rb").read()
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    if (reserved, kind) != (0, 1):
        fail(f"{path}: not an icon file")
    sizes = []
    for i in range(count):
        w, h, colours, _, planes, bits, length, offset = struct.unpack(
            "<BBBBHHII", data[6 + 16 * i:22 + 16 * i])
        if (w, colours, planes, bits) != (h, 0, 1, 8):
            fail(f"{path}: entry {i}: {w} x {h}, {colours} colours, {planes} planes, {bits} bits")
        image = data[offset:offset + length]
        if image[:8] == b"\x89PNG\r\n\x1a\n":
            fail(f"{path}: entry {i} is PNG, not BMP")
        size, bw, bh, bplanes, bbits, compression, _, _, _, used = struct.unpack(
            "<IiiHHIIiiI", image[:36])
        if (size, bw, bh, bplanes, bbits, compression) != (40, w, 2 * h, 1, 8, 0):
            fail(f"{path}: entry {i}: BMP header {size}, {bw} x {bh}, {bbits} bits, "
                 f"compression {compression}")
        if used not in (0, 256):
            fail(f"{path}: entry {i} has a palette of {used}, not 256")
        expected = 40 + 1024 + h * ((w + 3) & ~3) + h * ((w + 31) // 32) * 4
        if length != expected:
            fail(f"{path}: entry {i} is {length} bytes, not {expected}")
        sizes.append(w)
    if sizes != ICON_SIZES:
        fail(f"{path}: sizes {sizes}, not {ICON_SIZES}")
    print(f"check_assets: {path}: {', '.join(f'{s}x{s}' for s in sizes)}, 8-bit BMP, 256 colours")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    check_splash(sys.argv[1])
    check_icon(sys.argv[2])
