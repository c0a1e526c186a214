#!/usr/bin/python3
"""Writes the picture files the format tests read and the fuzzers' seed corpora.

fixtures/: tiny pictures written by ImageMagick's convert and by Pillow, so the decoders
are checked against files they did not write themselves. The pictures drawn here are the
patterns of fixture_patterns.h; keep the two in step.

../../../fuzz/corpus/fuzz_{bmp,tga,dds}/: the smallest of those plus hand-built files for
the variants neither tool writes (OS/2 and V4 headers, RLE4, bit fields, Targa colour maps
of every entry size, DXT3, 16-bit and luminance surfaces), so the fuzzers start from every
branch.

Run with Debian's /usr/bin/python3 (it has Pillow): tests/pictures/formats/make_fixtures.py
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")
CORPUS = os.path.normpath(os.path.join(HERE, "..", "..", "..", "fuzz", "corpus"))

# The patterns, as rows of 0xRRGGBB (see fixture_patterns.h).
COLOURS = [
    [0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF],
    [0xFF00FF, 0xFFFFFF, 0x000000, 0x804020, 0x208040],
    [0x402080, 0xC86432, 0x0A141E, 0x5AB42D, 0x11AACC],
]
RUNS = [
    [0xFF0000, 0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF],
    [0x0000FF, 0x0000FF, 0x00FF00, 0x00FF00, 0x00FF00],
    [0x00FF00, 0xFF0000, 0x0000FF, 0x0000FF, 0xFFFFFF],
]
GREYS = [
    [0x000000, 0x202020, 0x404040, 0x606060, 0x808080],
    [0x909090, 0xA0A0A0, 0xB0B0B0, 0xC0C0C0, 0xD0D0D0],
    [0xE0E0E0, 0xF0F0F0, 0xFFFFFF, 0x101010, 0x010101],
]
BLACK_WHITE = [
    [0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF, 0xFFFFFF],
    [0xFFFFFF, 0x000000, 0x000000, 0x000000, 0xFFFFFF],
    [0x000000, 0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000],
]
# 6 x 5: every 4 x 4 block holds at most two colours, which 565 stores exactly; the blocks
# cut off at the right are one colour, which is all ImageMagick keeps of them.
BLOCKS = [
    [0xFF0000, 0xFF0000, 0xFFFFFF, 0xFFFFFF, 0x00FF00, 0x00FF00],
    [0xFF0000, 0xFF0000, 0xFFFFFF, 0xFFFFFF, 0x00FF00, 0x00FF00],
    [0xFF0000, 0xFF0000, 0xFFFFFF, 0xFFFFFF, 0x00FF00, 0x00FF00],
    [0xFF0000, 0xFF0000, 0xFFFFFF, 0xFFFFFF, 0x00FF00, 0x00FF00],
    [0xFFFF00, 0xFFFF00, 0x000000, 0x000000, 0xFF00FF, 0xFF00FF],
]
ALPHAS = [255, 128, 64, 200]  # varied so that decoders are seen to ignore alpha


def picture(rows, alpha=False):
    im = Image.new("RGBA" if alpha else "RGB", (len(rows[0]), len(rows)))
    for y, row in enumerate(rows):
        for x, c in enumerate(row):
            rgb = ((c >> 16) & 255, (c >> 8) & 255, c & 255)
            im.putpixel((x, y), rgb + (ALPHAS[(x + y) % 4],) if alpha else rgb)
    return im


def convert(source, args, out):
    subprocess.run(["convert", source, *args, out], check=True)


def write_tool_fixtures(tmp):
    sources = {}
    for name, rows, alpha in [("colours", COLOURS, False), ("colours_alpha", COLOURS, True),
                              ("runs", RUNS, False), ("greys", GREYS, False),
                              ("blocks", BLOCKS, False), ("blocks_alpha", BLOCKS, True)]:
        sources[name] = os.path.join(tmp, name + ".png")
        picture(rows, alpha).save(sources[name])

    def im(name, source, *args, coder=""):
        convert(sources[source], list(args), coder + os.path.join(FIXTURES, name))

    def pil(name, image, **options):
        image.save(os.path.join(FIXTURES, name), **options)

    im("im_core_24.bmp", "colours", "-type", "truecolor", coder="BMP2:")
    im("im_info_4.bmp", "colours", "-type", "palette", coder="BMP3:")
    im("im_info_rle8.bmp", "runs", "-type", "palette", "-compress", "RLE", coder="BMP3:")
    im("im_v5_24.bmp", "colours", "-type", "truecolor")
    im("im_v5_32.bmp", "colours_alpha", "-type", "truecoloralpha")
    im("im_v5_565.bmp", "colours", "-define", "bmp:subtype=RGB565")
    im("im_v5_555.bmp", "colours", "-define", "bmp:subtype=RGB555")
    pil("pil_info_1.bmp", picture(BLACK_WHITE).convert("1", dither=Image.Dither.NONE))
    pil("pil_info_8.bmp", picture(COLOURS).quantize(16, dither=Image.Dither.NONE))
    pil("pil_info_24.bmp", picture(COLOURS))
    pil("pil_info_32.bmp", picture(COLOURS, alpha=True))

    # ImageMagick stores a picture of no set orientation in its own row order and still
    # marks the file bottom-up; saying "top left" makes the file say what it holds.
    top = ("-orient", "TopLeft")
    im("im_2_24.tga", "colours", "-type", "truecolor", *top)
    im("im_2_32.tga", "colours_alpha", "-type", "truecoloralpha", *top)
    im("im_10_24.tga", "runs", "-type", "truecolor", "-compress", "RLE", *top)
    im("im_1_8.tga", "colours", "-type", "palette", *top)
    im("im_9_8.tga", "runs", "-type", "palette", "-compress", "RLE", *top)
    im("im_11_8.tga", "greys", "-type", "grayscale", "-compress", "RLE", *top)
    pil("pil_2_24_top.tga", picture(COLOURS), orientation=1)
    pil("pil_10_24.tga", picture(RUNS), compression="tga_rle")
    pil("pil_3_8.tga", picture(GREYS).convert("L"))

    for name, source, compression in [("im_dxt1.dds", "blocks", "dxt1"),
                                      ("im_dxt5.dds", "blocks_alpha", "dxt5"),
                                      ("im_rgb24.dds", "colours", "none"),
                                      ("im_argb32.dds", "colours_alpha", "none")]:
        im(name, source, "-define", "dds:compression=" + compression, "-define", "dds:mipmaps=0")
    pil("pil_rgb24.dds", picture(COLOURS))
    pil("pil_rgba32.dds", picture(COLOURS, alpha=True))


# Hand-built seeds -------------------------------------------------------------------------

def bmp_file(dib, palette_and_masks, pixels):
    offset = 14 + len(dib) + len(palette_and_masks)
    return (b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + dib +
            palette_and_masks + pixels)


def info_header(size, width, height, bpp, compression, colours=0, extra=b""):
    head = struct.pack("<IiiHHIIiiII", size, width, height, 1, bpp, compression, 0, 2835, 2835,
                       colours, 0)
    return head + extra + bytes(size - len(head) - len(extra))


def bmp_seeds():
    grey4 = b"".join(bytes([i * 17, i * 17, i * 17, 0]) for i in range(16))
    seeds = {}
    # OS/2 core header, 4 bits, 3-byte palette entries.
    core = struct.pack("<IHHHH", 12, 3, 2, 1, 4)
    core_palette = b"".join(bytes([i * 16, 255 - i * 16, i]) for i in range(16))
    seeds["core_4.bmp"] = bmp_file(core, core_palette, bytes([0x01, 0x20, 0, 0, 0x34, 0x50, 0, 0]))
    # RLE4 with a run, a literal string, a delta and the end escapes.
    rle4 = bytes([4, 0x12, 0, 3, 0x34, 0x50, 0, 0, 0, 2, 1, 0, 2, 0xAB, 0, 1])
    seeds["info_rle4.bmp"] = bmp_file(info_header(40, 4, 3, 4, 2, 16), grey4, rle4)
    # RLE8 with every escape.
    rle8 = bytes([3, 7, 0, 0, 0, 3, 1, 2, 3, 0, 0, 2, 1, 1, 0, 0, 0, 1])
    seeds["info_rle8.bmp"] = bmp_file(info_header(40, 4, 3, 8, 1, 16), grey4, rle8)
    # Bit fields after an info header: 16-bit 565, top-down.
    masks565 = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    seeds["info_565_topdown.bmp"] = bmp_file(info_header(40, 2, -2, 16, 3), masks565,
                                             struct.pack("<HHHH", 0xF800, 0x07E0, 0x001F, 0xFFFF))
    # V2, V3 and V4 headers with masks inside them: 32-bit, 10-bit wide channels.
    masks10 = struct.pack("<III", 0x3FF00000, 0x000FFC00, 0x000003FF)
    px32 = struct.pack("<II", 0x3FF00000, 0x000FFC00) + struct.pack("<II", 0x000003FF, 0x3FFFFFFF)
    for size in (52, 56, 108):
        seeds[f"v{size}_32_bitfields.bmp"] = bmp_file(
            info_header(size, 2, 2, 32, 3, extra=(masks10 + bytes(4))[:size - 40]), b"", px32)
    # A headerless DIB, 1 bit per pixel, as found in resources and on the clipboard.
    seeds["headerless_1.dib"] = (info_header(40, 3, 2, 1, 0, 2) + bytes([0, 0, 0, 0]) +
                                 bytes([255, 255, 255, 0]) + bytes([0xA0, 0, 0, 0, 0x40, 0, 0, 0]))
    return seeds


def tga_file(image_type, width, height, bpp, descriptor=0, colour_map=None, image_id=b"",
             body=b""):
    map_type, first, length, entry_bits, map_bytes = 0, 0, 0, 0, b""
    if colour_map:
        map_type = 1
        first, entry_bits, map_bytes = colour_map
        length = len(map_bytes) // ((entry_bits + 7) // 8)
    return (struct.pack("<BBBHHBHHHHBB", len(image_id), map_type, image_type, first, length,
                        entry_bits, 0, 0, width, height, bpp, descriptor) +
            image_id + map_bytes + body)


def tga_seeds():
    seeds = {}
    map15 = struct.pack("<HHH", 0x7C00, 0x03E0, 0x001F)
    map32 = bytes([0, 0, 255, 0, 0, 255, 0, 128, 255, 0, 0, 255])
    seeds["1_map15_first.tga"] = tga_file(1, 3, 2, 8, 0x20, (4, 15, map15), b"id",
                                          bytes([4, 5, 6, 6, 5, 9]))
    seeds["9_map32.tga"] = tga_file(9, 3, 2, 8, 0, (0, 32, map32), body=bytes([0x82, 1, 0x02, 0, 2, 3]))
    seeds["2_16_right_to_left.tga"] = tga_file(2, 2, 2, 16, 0x30,
                                               body=struct.pack("<HHHH", 0x7C00, 0x03E0, 0x001F, 0x8000))
    seeds["10_32_cross_row.tga"] = tga_file(10, 3, 2, 32, 0x28,
                                            body=bytes([0x84, 1, 2, 3, 0, 0x00, 9, 8, 7, 0]))
    seeds["11_8.tga"] = tga_file(11, 4, 1, 8, body=bytes([0x81, 10, 0x01, 20, 30]))
    seeds["1_map24_16bit_index.tga"] = tga_file(1, 2, 1, 16, 0, (0, 24, bytes([1, 2, 3, 4, 5, 6])),
                                                body=struct.pack("<HH", 1, 7))
    return seeds


def dds_file(width, height, flags, four_cc=b"\0\0\0\0", bits=0, masks=(0, 0, 0, 0), body=b""):
    pixel_format = struct.pack("<II4sIIIII", 32, flags, four_cc, bits, *masks)
    header = struct.pack("<IIIIIII", 124, 0x1007, height, width, 0, 0, 1) + bytes(44)
    header += pixel_format + struct.pack("<IIIII", 0x1000, 0, 0, 0, 0)
    return b"DDS " + header + body


def dds_seeds():
    # DXT1 three-colour block with black, cut to 3 x 3.
    dxt1_three = struct.pack("<HHI", 0x001F, 0xF800, 0b11_10_01_00 * 0x01010101)
    colour = struct.pack("<HHI", 0xF800, 0x001F, 0xE4E4E4E4)
    return {
        "dxt1_three_colour.dds": dds_file(3, 3, 0x4, b"DXT1", body=dxt1_three),
        "dxt3.dds": dds_file(4, 4, 0x4, b"DXT3", body=bytes(range(8)) + colour),
        "dxt5_5x5.dds": dds_file(5, 5, 0x4, b"DXT5", body=(bytes([255, 0]) + bytes(6) + colour) * 4),
        "rgb565.dds": dds_file(2, 1, 0x40, bits=16, masks=(0xF800, 0x07E0, 0x001F, 0),
                               body=struct.pack("<HH", 0xF800, 0x07FF)),
        "argb4444.dds": dds_file(2, 1, 0x41, bits=16, masks=(0x0F00, 0x00F0, 0x000F, 0xF000),
                                 body=struct.pack("<HH", 0xF800, 0x0F0F)),
        "a1r5g5b5.dds": dds_file(2, 1, 0x41, bits=16, masks=(0x7C00, 0x03E0, 0x001F, 0x8000),
                                 body=struct.pack("<HH", 0xFC00, 0x03FF)),
        "abgr32.dds": dds_file(1, 2, 0x41, bits=32, masks=(0xFF, 0xFF00, 0xFF0000, 0xFF000000),
                               body=bytes([1, 2, 3, 4, 5, 6, 7, 8])),
        "l8.dds": dds_file(3, 1, 0x20000, bits=8, masks=(0xFF, 0, 0, 0), body=bytes([0, 128, 255])),
        "a8l8.dds": dds_file(2, 1, 0x20001, bits=16, masks=(0xFF, 0, 0, 0xFF00),
                             body=bytes([77, 0, 200, 255])),
    }


def write_corpus(fuzzer, seeds, fixtures_suffixes):
    folder = os.path.join(CORPUS, fuzzer)
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        if name.startswith("seed_"):
            os.remove(os.path.join(folder, name))
    for name, data in seeds.items():
        with open(os.path.join(folder, "seed_" + name), "wb") as f:
            f.write(data)
    for name in sorted(os.listdir(FIXTURES)):
        path = os.path.join(FIXTURES, name)
        if name.endswith(fixtures_suffixes) and os.path.getsize(path) <= 600:
            shutil.copyfile(path, os.path.join(folder, "seed_" + name))


def main():
    if not shutil.which("convert"):
        sys.exit("make_fixtures: ImageMagick's convert is missing (scripts/bootstrap installs it)")
    os.makedirs(FIXTURES, exist_ok=True)
    for name in os.listdir(FIXTURES):
        os.remove(os.path.join(FIXTURES, name))
    with tempfile.TemporaryDirectory() as tmp:
        write_tool_fixtures(tmp)
    write_corpus("fuzz_bmp", bmp_seeds(), (".bmp",))
    write_corpus("fuzz_tga", tga_seeds(), (".tga",))
    write_corpus("fuzz_dds", dds_seeds(), (".dds",))


if __name__ == "__main__":
    main()
