#!/usr/bin/env python3
"""Packs 256-colour tiles into a Windows .ico whose entries are 8-bit BMPs.

Usage: pack_icon.py OUT.ico TILE.ppm MASK.pgm [TILE.ppm MASK.pgm ...]

Each tile is a binary PPM with at most 255 distinct colours (black is added for the
transparent pixels); its mask is a PGM of the same
size where white is the icon and black is transparent. ImageMagick would write an entry with
few colours at 4 or 1 bit per pixel, so the entries are assembled here, always at 8 bits with
a full 256-entry palette, in the order given.
"""
import struct
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))  # the one Netpbm reader, in lib
from lib import netpbm  # noqa: E402


def read_netpbm(path, magic):
    try:
        _, width, height, samples = netpbm.read(path, magic)
    except ValueError as error:
        raise SystemExit(f"pack_icon: {path}: {error}")
    return width, height, samples


def bmp_entry(tile_path, mask_path):
    width, height, rgb = read_netpbm(tile_path, b"P6")
    mask_width, mask_height, mask = read_netpbm(mask_path, b"P5")
    if (mask_width, mask_height) != (width, height):
        raise SystemExit(f"pack_icon: {mask_path} does not match {tile_path}")
    black = b"\0\0\0"
    # A transparent pixel is black in the colour bitmap, so that it leaves the screen as it is.
    pixels = [rgb[3 * i:3 * i + 3] if mask[i] >= 128 else black for i in range(width * height)]
    palette = sorted(set(pixels) | {black})
    if len(palette) > 256:
        raise SystemExit(f"pack_icon: {tile_path} has {len(palette)} colours, more than 256")
    index = {colour: i for i, colour in enumerate(palette)}
    palette += [black] * (256 - len(palette))

    xor_stride = (width + 3) & ~3
    and_stride = ((width + 31) // 32) * 4
    xor_rows, and_rows = [], []
    for y in reversed(range(height)):  # BMP rows run bottom-up
        row = bytearray(xor_stride)
        bits = bytearray(and_stride)
        for x in range(width):
            row[x] = index[pixels[y * width + x]]
            if mask[y * width + x] < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        xor_rows.append(bytes(row))
        and_rows.append(bytes(bits))

    image = b"".join(xor_rows) + b"".join(and_rows)
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 8, 0, len(image), 0, 0, 256, 0)
    quads = b"".join(bytes((c[2], c[1], c[0], 0)) for c in palette)
    return width, height, header + quads + image


def main(argv):
    if len(argv) < 4 or len(argv) % 2:
        raise SystemExit(__doc__)
    out, pairs = argv[1], list(zip(argv[2::2], argv[3::2]))
    entries = [bmp_entry(tile, mask) for tile, mask in pairs]
    directory = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    blobs = []
    for width, height, blob in entries:
        # Colour count 0 means 256 or more; 48 and below fit the one-byte size fields.
        directory += struct.pack("<BBBBHHII", width, height, 0, 0, 1, 8, len(blob), offset)
        offset += len(blob)
        blobs.append(blob)
    with open(out, "wb") as f:
        f.write(directory + b"".join(blobs))


if __name__ == "__main__":
    main(sys.argv)
