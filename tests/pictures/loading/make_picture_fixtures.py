#!/usr/bin/python3
"""Writes the picture files the loading tests decode, each beside the pixels it must give.

    make_picture_fixtures.py <folder>            test fixtures into <folder>
    make_picture_fixtures.py --corpus <fuzz>     tiny seed files into <fuzz>/corpus/fuzz_png,
                                                 <fuzz>/corpus/fuzz_jpeg and
                                                 <fuzz>/corpus/fuzz_exif

For every picture NAME.png or NAME.jpg the folder gets NAME.bgrx: width x height x 4 bytes,
blue, green, red, 0xFF, worked out here from the samples the file was made from (not by
decoding it), so the decoders are checked against what the file means. A picture with
transparency is given as it shows over black: each colour times its alpha.

PNG files are written by hand, so that every colour type, bit depth, filter type, Adam7
interlacing and palette / tRNS combination is exactly the one named; where Pillow can read
the same file to the same colours, it is asked to, as a check of this writer. JPEG files
come from Pillow (libjpeg underneath). Everything is seeded: the same files every run.
"""

import random
import struct
import sys
import warnings
import zlib
from pathlib import Path

from PIL import Image

GREY, RGB, PALETTE, GREY_ALPHA, RGBA = 0, 2, 3, 4, 6
CHANNELS = {GREY: 1, RGB: 3, PALETTE: 1, GREY_ALPHA: 2, RGBA: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]


# --- PNG ------------------------------------------------------------------------------

def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def pack_row(samples, depth):
    """One row of samples (already flattened over channels) as bytes."""
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out, acc, bits = bytearray(), 0, 0
    for s in samples:
        acc = (acc << depth) | s
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, prior, bpp):
    out = bytearray([kind])
    for i, x in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prior[i]
        c = prior[i - bpp] if i >= bpp else 0
        predictor = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
        out.append((x - predictor) & 0xFF)
    return bytes(out)


def image_data(pixels, width, height, colour_type, depth, interlaced):
    """pixels[y][x] is a tuple of samples; every filter type is used in turn."""
    channels = CHANNELS[colour_type]
    bpp = max(1, channels * depth // 8)
    passes = ADAM7 if interlaced else [(0, 0, 1, 1)]
    raw = bytearray()
    row_number = 0
    for x0, y0, dx, dy in passes:
        xs = range(x0, width, dx)
        ys = range(y0, height, dy)
        if not xs or not ys:
            continue  # an empty pass has no rows at all, not even filter bytes
        prior = bytes(len(pack_row([0] * (len(xs) * channels), depth)))
        for y in ys:
            row = pack_row([s for x in xs for s in pixels[y][x]], depth)
            raw += filter_row(row_number % 5, row, prior, bpp)
            prior = row
            row_number += 1
    return zlib.compress(bytes(raw), 9)


def png_file(width, height, colour_type, depth, pixels, interlaced=False, palette=None,
             trns=None, gamma=None):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 1 if interlaced else 0)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
    if gamma is not None:
        out += chunk(b"gAMA", struct.pack(">I", gamma))
    if palette is not None:
        out += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if trns is not None:
        out += chunk(b"tRNS", trns)
    data = image_data(pixels, width, height, colour_type, depth, interlaced)
    for i in range(0, len(data), 97):  # several IDAT chunks, split anywhere
        out += chunk(b"IDAT", data[i:i + 97])
    return out + chunk(b"IEND", b"")


def to_byte(sample, depth):
    """The 8-bit value a sample of this depth stands for: low depths scaled up, 16 bits cut
    to their high byte."""
    if depth == 16:
        return sample >> 8
    return sample * 255 // ((1 << depth) - 1)


def over_black(rgb, alpha):
    """The colour as it shows over black: each channel times alpha / 255, to nearest."""
    return tuple((c * alpha * 2 + 255) // 510 for c in rgb)


def png_case(name, width, height, colour_type, depth, seed, interlaced=False, with_trns=False,
             gamma=None):
    rnd = random.Random(seed)
    top = (1 << depth) - 1
    palette = trns = None
    if colour_type == PALETTE:
        entries = 1 << depth if depth < 8 else 200
        palette = [tuple(rnd.randrange(256) for _ in range(3)) for _ in range(entries)]
        pixels = [[(rnd.randrange(entries),) for _ in range(width)] for _ in range(height)]
        rgb = [[palette[p[0]] for p in row] for row in pixels]
        if with_trns:  # shorter than the palette, as the format allows
            trns = bytes(rnd.randrange(256) for _ in range(max(1, entries // 2)))
    else:
        channels = CHANNELS[colour_type]
        pixels = [[tuple(rnd.randrange(top + 1) for _ in range(channels)) for _ in range(width)]
                  for _ in range(height)]
        if colour_type in (GREY, GREY_ALPHA):
            rgb = [[(to_byte(p[0], depth),) * 3 for p in row] for row in pixels]
        else:
            rgb = [[tuple(to_byte(s, depth) for s in p[:3]) for p in row] for row in pixels]
        if with_trns:  # make a sample that occurs in the picture the transparent one
            if colour_type == GREY:
                trns = struct.pack(">H", pixels[0][0][0])
            else:
                trns = struct.pack(">HHH", *pixels[0][0][:3])
    if colour_type == PALETTE and trns is not None:
        alpha = [[trns[p[0]] if p[0] < len(trns) else 255 for p in row] for row in pixels]
    elif trns is not None:
        key = pixels[0][0]
        alpha = [[0 if p == key else 255 for p in row] for row in pixels]
    elif colour_type in (GREY_ALPHA, RGBA):
        alpha = [[to_byte(p[-1], depth) for p in row] for row in pixels]
    else:
        alpha = [[255] * width for _ in range(height)]
    rgb = [[over_black(c, a) for c, a in zip(row, alpha_row)] for row, alpha_row in zip(rgb, alpha)]
    data = png_file(width, height, colour_type, depth, pixels, interlaced, palette, trns, gamma)
    # Pillow scales the samples of grey below 8 bits but not its tRNS value, so it finds no
    # transparent pixel there.
    pillow_agrees = depth <= 8 and not (colour_type == GREY and trns is not None and depth < 8)
    return name + ".png", data, width, height, rgb, pillow_agrees


PNG_CASES = [
    # name, width, height, colour type, bit depth, seed, interlaced, tRNS, gAMA
    ("png_grey1", 13, 7, GREY, 1, 1),
    ("png_grey2", 13, 7, GREY, 2, 2),
    ("png_grey4", 13, 7, GREY, 4, 3),
    ("png_grey8", 13, 7, GREY, 8, 4),
    ("png_grey16", 13, 7, GREY, 16, 5),
    ("png_grey8_trns", 13, 7, GREY, 8, 6, False, True),
    ("png_grey4_trns", 13, 7, GREY, 4, 7, False, True),
    ("png_rgb8", 13, 7, RGB, 8, 8),
    ("png_rgb16", 13, 7, RGB, 16, 9),
    ("png_rgb8_trns", 13, 7, RGB, 8, 10, False, True),
    ("png_rgb16_trns", 13, 7, RGB, 16, 11, False, True),
    ("png_palette1", 13, 7, PALETTE, 1, 12),
    ("png_palette2", 13, 7, PALETTE, 2, 13),
    ("png_palette4", 13, 7, PALETTE, 4, 14),
    ("png_palette8", 13, 7, PALETTE, 8, 15),
    ("png_palette8_trns", 13, 7, PALETTE, 8, 16, False, True),
    ("png_palette4_trns", 13, 7, PALETTE, 4, 17, False, True),
    ("png_grey_alpha8", 13, 7, GREY_ALPHA, 8, 18),
    ("png_grey_alpha16", 13, 7, GREY_ALPHA, 16, 19),
    ("png_rgba8", 13, 7, RGBA, 8, 20),
    ("png_rgba16", 13, 7, RGBA, 16, 21),
    ("png_rgb8_interlaced", 19, 11, RGB, 8, 22, True),
    ("png_palette2_interlaced", 19, 11, PALETTE, 2, 23, True),
    ("png_grey16_interlaced", 19, 11, GREY, 16, 24, True),
    ("png_rgba16_interlaced", 19, 11, RGBA, 16, 25, True),
    ("png_grey1_interlaced_tiny", 3, 2, GREY, 1, 26, True),  # most passes empty
    ("png_rgb8_gamma", 13, 7, RGB, 8, 27, False, False, 100000),  # gamma 1.0: not applied
    ("png_rgb8_gamma_dark", 13, 7, RGB, 8, 28, False, False, 22000),
]


def huge_png_header():
    """A header that claims 100000 x 100000 pixels, and nothing else."""
    ihdr = struct.pack(">IIBBBBB", 100000, 100000, 8, RGB, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IEND", b"")


# --- JPEG -----------------------------------------------------------------------------

def smooth_rgb(width, height):
    return [[(40 + 170 * x // (width - 1), 60 + 150 * y // (height - 1),
              200 - 120 * (x + y) // (width + height - 2)) for x in range(width)]
            for y in range(height)]


def smooth_cmyk(width, height):
    return [[(30 + 150 * x // (width - 1), 20 + 100 * y // (height - 1), 90,
              10 + 60 * (x + y) // (width + height - 2)) for x in range(width)]
            for y in range(height)]


def pillow_image(mode, rows):
    width, height = len(rows[0]), len(rows)
    image = Image.new(mode, (width, height))
    image.putdata([p for row in rows for p in row])
    return image


def jpeg_bytes(image, **options):
    from io import BytesIO
    out = BytesIO()
    image.save(out, "JPEG", **options)
    return out.getvalue()


def segments(data):
    """(marker, start, end) of each marker segment up to the first scan's data, and of
    every scan with its entropy-coded data."""
    found, i = [], 2
    while i + 4 <= len(data):
        if data[i] != 0xFF:
            raise ValueError("not at a marker")
        marker = data[i + 1]
        if marker == 0xD9:
            found.append((marker, i, i + 2))
            break
        length = struct.unpack(">H", data[i + 2:i + 4])[0]
        end = i + 2 + length
        if marker == 0xDA:  # the scan's data runs to the next marker that is not a stuffed 00 or RST
            while not (data[end] == 0xFF and data[end + 1] not in (0x00,) and
                       not 0xD0 <= data[end + 1] <= 0xD7):
                end += 1
        found.append((marker, i, end))
        i = end
    return found


def many_scans(progressive):
    """The file's last scan repeated until there are far more scans than any real file has.
    libjpeg only warns about each repeat, so without a scan limit it would go through them
    all."""
    parts = segments(progressive)
    scans = [(s, e) for m, s, e in parts if m == 0xDA]
    last_start, last_end = scans[-1]
    eoi = parts[-1][1]
    return progressive[:eoi] + progressive[last_start:last_end] * 700 + progressive[eoi:]


def with_frame_size(data, width, height):
    """The file with its frame header claiming another size."""
    for marker, start, _ in segments(data):
        if marker in (0xC0, 0xC2):
            head = data[:start + 5]
            return head + struct.pack(">HH", height, width) + data[start + 9:]
    raise ValueError("no frame header")


def jpeg_cases():
    rgb = smooth_rgb(37, 23)
    cmyk = smooth_cmyk(37, 23)
    grey = [[(p[0] + p[1]) // 2 for p in row] for row in rgb]
    rgb_image = pillow_image("RGB", rgb)
    baseline = jpeg_bytes(rgb_image, quality=95)
    progressive = jpeg_bytes(rgb_image, quality=95, progressive=True)
    cmyk_rgb = [[tuple((255 - p[i]) * (255 - p[3]) // 255 for i in range(3)) for p in row]
                for row in cmyk]
    large = smooth_rgb(400, 300)
    cases = [
        ("jpeg_baseline", baseline, rgb),
        ("jpeg_baseline_444", jpeg_bytes(rgb_image, quality=95, subsampling=0), rgb),
        ("jpeg_progressive", progressive, rgb),
        ("jpeg_grey", jpeg_bytes(pillow_image("L", grey), quality=95),
         [[(g, g, g) for g in row] for row in grey]),
        ("jpeg_cmyk", jpeg_bytes(pillow_image("CMYK", cmyk), quality=95), cmyk_rgb),
        ("jpeg_large", jpeg_bytes(pillow_image("RGB", large), quality=90), large),
    ]
    files = [(name + ".jpg", data, len(px[0]), len(px), px) for name, data, px in cases]
    failing = [
        ("jpeg_many_scans.jpg", many_scans(progressive)),
        ("jpeg_huge_header.jpg", with_frame_size(baseline, 60000, 60000)),
    ]
    return files, failing


# --- writing --------------------------------------------------------------------------

def expected_bytes(rgb):
    return bytes(v for row in rgb for (r, g, b) in row for v in (b, g, r, 0xFF))


def check_with_pillow(path, rgb):
    with warnings.catch_warnings(), Image.open(path) as image:
        warnings.simplefilter("ignore")  # its advice on palettes with transparency
        seen = [over_black(p[:3], p[3]) for p in image.convert("RGBA").getdata()]
    wanted = [p for row in rgb for p in row]
    if seen != wanted:
        raise SystemExit(f"{path}: Pillow reads other colours than were written")


def write_fixtures(folder):
    folder.mkdir(parents=True, exist_ok=True)
    for case in PNG_CASES:
        name, data, _, _, rgb, pillow_agrees = png_case(*case)
        (folder / name).write_bytes(data)
        (folder / (name[:-4] + ".bgrx")).write_bytes(expected_bytes(rgb))
        if pillow_agrees:
            check_with_pillow(folder / name, rgb)
    (folder / "png_huge_header.png").write_bytes(huge_png_header())
    files, failing = jpeg_cases()
    for name, data, _, _, rgb in files:
        (folder / name).write_bytes(data)
        (folder / (name[:-4] + ".bgrx")).write_bytes(expected_bytes(rgb))
    for name, data in failing:
        (folder / name).write_bytes(data)
    (folder / "stamp").write_text("fixtures written\n")


def tiff_orientation(little, orientation, value_type=3, extra_entries=()):
    """TIFF data with one image directory: the entries given, then the orientation."""
    order = "<" if little else ">"
    entries = list(extra_entries) + [(0x0112, value_type, 1, orientation)]
    out = (b"II" if little else b"MM") + struct.pack(order + "HI", 42, 8)
    out += struct.pack(order + "H", len(entries))
    for tag, kind, count, value in entries:
        packed = struct.pack(order + "HH", value, 0) if kind == 3 else struct.pack(order + "I", value)
        out += struct.pack(order + "HHI", tag, kind, count) + packed
    return out + struct.pack(order + "I", 0)


def exif_segment(tiff):
    payload = b"Exif\0\0" + tiff
    return b"\xff\xe1" + struct.pack(">H", len(payload) + 2) + payload


def with_segment(jpeg, segment):
    return jpeg[:2] + segment + jpeg[2:]


def write_corpus(fuzz):
    png_dir = fuzz / "corpus" / "fuzz_png"
    jpeg_dir = fuzz / "corpus" / "fuzz_jpeg"
    png_dir.mkdir(parents=True, exist_ok=True)
    jpeg_dir.mkdir(parents=True, exist_ok=True)
    seeds = [
        ("palette2_interlaced", 9, 5, PALETTE, 2, 31, True, True),
        ("grey16_interlaced", 6, 5, GREY, 16, 32, True),
        ("rgba16", 5, 4, RGBA, 16, 33),
        ("rgb8_trns", 6, 3, RGB, 8, 34, False, True),
        ("grey1", 11, 3, GREY, 1, 35),
    ]
    for seed in seeds:
        name, data, *_ = png_case(*seed)
        (png_dir / name).write_bytes(data)
    rgb = pillow_image("RGB", smooth_rgb(16, 16))
    (jpeg_dir / "baseline.jpg").write_bytes(jpeg_bytes(rgb, quality=50))
    (jpeg_dir / "progressive.jpg").write_bytes(jpeg_bytes(rgb, quality=50, progressive=True))
    (jpeg_dir / "grey.jpg").write_bytes(
        jpeg_bytes(pillow_image("L", [[x * 16 for x in range(16)]] * 8), quality=50))
    (jpeg_dir / "cmyk.jpg").write_bytes(
        jpeg_bytes(pillow_image("CMYK", smooth_cmyk(8, 8)), quality=50))
    # A photo on its side, which is turned upright whole before it is scaled.
    side = jpeg_bytes(pillow_image("RGB", smooth_rgb(16, 8)), quality=50)
    (jpeg_dir / "exif_turned.jpg").write_bytes(with_segment(side, exif_segment(tiff_orientation(True, 6))))
    (jpeg_dir / "exif_mirrored.jpg").write_bytes(
        with_segment(side, exif_segment(tiff_orientation(False, 4))))
    # The Exif reader's own seeds: the segments before a picture's first scan.
    exif_dir = fuzz / "corpus" / "fuzz_exif"
    exif_dir.mkdir(parents=True, exist_ok=True)
    start = b"\xff\xd8"
    app0 = b"\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
    scan = b"\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00"
    exif_seeds = {
        "little_6": start + exif_segment(tiff_orientation(True, 6)) + scan,
        "big_8_after_app0": start + app0 + exif_segment(tiff_orientation(False, 8)) + scan,
        "long_value_3": start + exif_segment(tiff_orientation(True, 3, 4)) + scan,
        "after_other_tags_7": start + exif_segment(
            tiff_orientation(False, 7, 3, [(0x010F, 2, 4, 0x41424300), (0x0110, 2, 4, 0)])) + scan,
        "fill_bytes_5": start + b"\xff\xff" + exif_segment(tiff_orientation(True, 5)) + scan,
        "xmp_app1": start + b"\xff\xe1\x00\x0ehttp://ns.x" + scan,
    }
    for name, data in exif_seeds.items():
        (exif_dir / name).write_bytes(data)


def main(argv):
    if len(argv) == 3 and argv[1] == "--corpus":
        write_corpus(Path(argv[2]))
    elif len(argv) == 2:
        write_fixtures(Path(argv[1]))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
