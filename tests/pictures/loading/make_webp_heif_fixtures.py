#!/usr/bin/python3
"""Writes the WebP, HEIC and AVIF files the loading tests decode, each beside the pixels
another decoder sees in it.

    make_webp_heif_fixtures.py <folder>          test fixtures into <folder>
    make_webp_heif_fixtures.py --corpus <fuzz>   tiny seed files into <fuzz>/corpus/fuzz_webp
                                                 and <fuzz>/corpus/fuzz_heif

For every picture NAME.webp, NAME.heic or NAME.avif the folder gets NAME.bgrx: width x
height x 4 bytes, blue, green, red, 0xFF, as Pillow decodes the WebP file, and as libheif's
own heif-convert decodes the HEIF file (to a PNG that Pillow then reads); lossy files also
get NAME.source.bgrx, the pixels they were made from. A picture with alpha is given as it
shows over black: each colour times its alpha.

WebP files are written by Pillow (libwebp underneath), HEIC and AVIF files by heif-enc from
a PNG Pillow wrote. Without heif-enc and heif-convert (Debian's libheif-examples) only the
WebP files are written, and heif_missing says so. Everything is seeded: the same files
every run.
"""

import random
import shutil
import subprocess
import sys
import tempfile
from io import BytesIO
from pathlib import Path

from PIL import Image

sys.path.insert(0, str(Path(__file__).resolve().parent))
from make_picture_fixtures import RGB as PNG_RGB, over_black, png_file  # noqa: E402


def smooth(width, height, alpha=False):
    """Light that changes slowly, different in each channel, as photographs are; with alpha,
    opaque at the left, fully transparent in a band, partly transparent at the right."""
    pixels = []
    for y in range(height):
        for x in range(width):
            p = (40 + 170 * x // (width - 1), 60 + 150 * y // (height - 1),
                 200 - 120 * (x + y) // (width + height - 2))
            if alpha:
                a = 255 if x < width // 3 else 0 if x < width // 2 else 64 + 191 * y // (height - 1)
                p = p + (a,)
            pixels.append(p)
    return pixels


def grainy(width, height, seed):
    """Smooth light with fine grain over it, as a photograph has."""
    rnd = random.Random(seed)
    return [tuple(min(255, max(0, v + rnd.randrange(-12, 13))) for v in p)
            for p in smooth(width, height)]


def noisy(width, height, seed, alpha=False):
    rnd = random.Random(seed)
    return [tuple(rnd.randrange(256) for _ in range(4 if alpha else 3))
            for _ in range(width * height)]


def image(mode, width, height, pixels):
    picture = Image.new(mode, (width, height))
    picture.putdata(pixels)
    return picture


def bgrx(pixels):
    shown = [over_black(p[:3], p[3]) if len(p) == 4 else p for p in pixels]
    return bytes(v for p in shown for v in (p[2], p[1], p[0], 0xFF))


def seen_by_pillow(data):
    with Image.open(BytesIO(data)) as picture:
        return list(picture.convert("RGBA").getdata())


def webp_bytes(picture, **options):
    out = BytesIO()
    picture.save(out, "WEBP", **options)
    return out.getvalue()


# name, width, height, alpha, lossless, content
WEBP_CASES = [
    ("webp_lossless_rgb", 37, 23, False, True, "noisy"),
    ("webp_lossless_rgba", 37, 23, True, True, "noisy"),
    ("webp_lossy_rgb", 37, 23, False, False, "smooth"),
    ("webp_lossy_rgba", 37, 23, True, False, "smooth"),
    ("webp_lossy_large", 640, 480, False, False, "grainy"),
    ("webp_lossless_large", 640, 480, True, True, "noisy"),
]


def webp_case(name, width, height, alpha, lossless, content, seed=1):
    mode = "RGBA" if alpha else "RGB"
    pixels = {"noisy": lambda: noisy(width, height, seed, alpha),
              "grainy": lambda: grainy(width, height, seed),
              "smooth": lambda: smooth(width, height, alpha)}[content]()
    options = {"lossless": True, "exact": True} if lossless else {"quality": 90}
    data = webp_bytes(image(mode, width, height, pixels), **options)
    return data, pixels


def animated_webp(width, height):
    frames = [image("RGB", width, height, [(i * 80, 40, 200 - i * 60)] * (width * height))
              for i in range(3)]
    out = BytesIO()
    frames[0].save(out, "WEBP", save_all=True, append_images=frames[1:], duration=100, loop=0,
                   lossless=True)
    return out.getvalue()


def heif_tools():
    enc, convert = shutil.which("heif-enc"), shutil.which("heif-convert")
    return (enc, convert) if enc and convert else None


def heif_encode(tools, png, out, *options):
    subprocess.run([tools[0], *options, "-o", str(out), str(png)], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def heif_seen(tools, path, scratch):
    png = scratch / (path.name + ".png")
    subprocess.run([tools[1], "--quiet", str(path), str(png)], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return seen_by_pillow(png.read_bytes())


# name, width, height, mode of the source, options of heif-enc
HEIF_CASES = [
    ("heic_rgb", 37, 23, "RGB", ["-q", "90"]),
    ("heic_rgba", 37, 23, "RGBA", ["-q", "90"]),
    ("heic_grey", 37, 23, "L", ["-q", "90"]),
    ("heic_large", 640, 480, "RGB", ["-q", "80", "-p", "preset=ultrafast"]),
    ("avif_rgb", 37, 23, "RGB", ["-A", "-q", "90"]),
    ("avif_rgba", 37, 23, "RGBA", ["-A", "-q", "90"]),
    ("heic_10bit", 37, 23, "RGB16", ["-q", "90"]),
    # Debian 12's aom stops on an assertion for 10-bit 4:2:0 and 4:4:4.
    ("avif_10bit_422", 37, 23, "RGB16", ["-A", "-q", "90", "-p", "chroma=422"]),
]


def heif_source(mode, width, height, folder):
    """The PNG heif-enc reads, and the pixels it holds (8 bits)."""
    png = folder / f"source_{mode}_{width}x{height}.png"
    if mode == "RGB16":
        samples = [[tuple(v * 257 for v in p) for p in smooth(width, height)[y * width:(y + 1) * width]]
                   for y in range(height)]
        png.write_bytes(png_file(width, height, PNG_RGB, 16, samples))
        return png, smooth(width, height)
    pixels = smooth(width, height, mode == "RGBA")
    if mode == "L":
        pixels = [((p[0] + p[1]) // 2,) * 3 for p in pixels]
        image("L", width, height, [p[0] for p in pixels]).save(png)
    else:
        image(mode, width, height, pixels).save(png)
    return png, pixels


def write_fixtures(folder):
    folder.mkdir(parents=True, exist_ok=True)
    for name, width, height, alpha, lossless, content in WEBP_CASES:
        data, pixels = webp_case(name, width, height, alpha, lossless, content)
        seen = seen_by_pillow(data)
        if lossless and [p[:3] for p in seen] != [p[:3] for p in pixels]:
            raise SystemExit(f"{name}: Pillow reads other colours than were written losslessly")
        (folder / (name + ".webp")).write_bytes(data)
        (folder / (name + ".bgrx")).write_bytes(bgrx(seen))
        if not lossless:
            (folder / (name + ".source.bgrx")).write_bytes(bgrx(pixels))
    (folder / "webp_animated.webp").write_bytes(animated_webp(12, 8))

    tools = heif_tools()
    (folder / "heif_missing").unlink(missing_ok=True)
    if tools:
        with tempfile.TemporaryDirectory() as scratch_name:
            scratch = Path(scratch_name)
            for name, width, height, mode, options in HEIF_CASES:
                png, pixels = heif_source(mode, width, height, scratch)
                out = folder / (name + (".avif" if name.startswith("avif") else ".heic"))
                heif_encode(tools, png, out, *options)
                (folder / (name + ".bgrx")).write_bytes(bgrx(heif_seen(tools, out, scratch)))
                (folder / (name + ".source.bgrx")).write_bytes(bgrx(pixels))
    else:
        (folder / "heif_missing").write_text("heif-enc or heif-convert not found\n")
    (folder / "webp_heif_stamp").write_text("fixtures written\n")


def write_corpus(fuzz):
    webp_dir = fuzz / "corpus" / "fuzz_webp"
    heif_dir = fuzz / "corpus" / "fuzz_heif"
    webp_dir.mkdir(parents=True, exist_ok=True)
    heif_dir.mkdir(parents=True, exist_ok=True)
    seeds = [("lossless_rgb", 9, 5, False, True, "noisy"), ("lossless_rgba", 6, 5, True, True, "smooth"),
             ("lossy_rgb", 11, 7, False, False, "smooth"), ("lossy_rgba", 8, 6, True, False, "smooth")]
    for name, *case in seeds:
        data, _ = webp_case(name, *case, seed=7)
        (webp_dir / (name + ".webp")).write_bytes(data)
    (webp_dir / "animated.webp").write_bytes(animated_webp(4, 3))
    tools = heif_tools()
    if not tools:
        raise SystemExit("heif-enc and heif-convert are needed to write the HEIF seeds")
    with tempfile.TemporaryDirectory() as scratch_name:
        scratch = Path(scratch_name)
        for name, mode, options in [("rgb.heic", "RGB", ["-q", "30"]), ("rgba.heic", "RGBA", ["-q", "30"]),
                                    ("rgb.avif", "RGB", ["-A", "-q", "30"]),
                                    ("rgba.avif", "RGBA", ["-A", "-q", "30"])]:
            png, _ = heif_source(mode, 9, 7, scratch)
            heif_encode(tools, png, heif_dir / name, *options)


def main(argv):
    if len(argv) == 3 and argv[1] == "--corpus":
        write_corpus(Path(argv[2]))
    elif len(argv) == 2:
        write_fixtures(Path(argv[1]))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
