"""What the screen shows: screenshots of the test display read as pixels."""

import subprocess

from PIL import Image
import io

# The layouts' twips: 15 to a logical pixel at the interface font they were
# drawn for, fewer at a larger one, as in the suite.
DESIGN_POINTS = 9
TWIPS_PER_PIXEL = 15


def shot():
    """The whole screen as an RGB image."""
    png = subprocess.run(["import", "-window", "root", "png:-"], capture_output=True,
                         check=True, timeout=30).stdout
    return Image.open(io.BytesIO(png)).convert("RGB")


def crop(image, box):
    """`box` is an accessibility extents record (x, y, width, height)."""
    return image.crop((box.x, box.y, box.x + box.width, box.y + box.height))


def share_of(image, wanted):
    """How much of the image is the colour `wanted` (0 to 1)."""
    pixels = list(image.getdata())
    return sum(1 for p in pixels if wanted(p)) / max(1, len(pixels))


def is_dark(p):
    return sum(p) < 3 * 110


def ink_rows(image, background_test):
    """Groups of consecutive rows holding ink, as (top, bottom, left, right)."""
    width, height = image.size
    pixels = image.load()
    rows = []
    for y in range(height):
        xs = [x for x in range(width) if not background_test(pixels[x, y])]
        rows.append((min(xs), max(xs)) if xs else None)
    groups = []
    y = 0
    while y < height:
        if rows[y] is None:
            y += 1
            continue
        top, left, right = y, rows[y][0], rows[y][1]
        while y < height and rows[y] is not None:
            left, right = min(left, rows[y][0]), max(right, rows[y][1])
            y += 1
        groups.append((top, y - 1, left, right))
    return groups


def use_interface_font(points):
    """Layout twips from now on as the suite counts them at this font."""
    global TWIPS_PER_PIXEL
    TWIPS_PER_PIXEL = 15 * DESIGN_POINTS / points


def twips(*values):
    return tuple(round(v / TWIPS_PER_PIXEL) for v in values)
