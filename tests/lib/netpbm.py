"""Reads binary PPM (P6) and PGM (P5) pictures of 8 bits a sample: the one Netpbm reader of the
project's Python, used by the asset script and the black-box tests."""


def parse(data, magic=None):
    """(magic, width, height, samples) of a P5 or P6 picture in bytes; comments are skipped."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while end < len(data) and not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] not in (b"P5", b"P6") or (magic and fields[0] != magic) or fields[3] != b"255":
        wanted = magic.decode() if magic else "P5 or P6"
        raise ValueError(f"not an 8-bit {wanted} picture: {b' '.join(fields)[:40]!r}")
    width, height = int(fields[1]), int(fields[2])
    size = width * height * (3 if fields[0] == b"P6" else 1)
    samples = data[pos + 1:pos + 1 + size]
    if len(samples) != size:
        raise ValueError(f"a {width}x{height} picture with {len(samples)} of {size} bytes")
    return fields[0], width, height, samples


def read(path, magic=None):
    with open(path, "rb") as f:
        return parse(f.read(), magic)
