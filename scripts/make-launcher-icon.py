#!/usr/bin/env python3
"""Draws the launcher's icon, a palm on a beach at sunset, and writes it twice:

  src/resources/launcher.ico       the program's first icon (Explorer, the taskbar, the desktop
                                   shortcut's ",0"): 16, 24, 32, 48, 64 and 256 pixels
  src/resources/window_icon.rgba   the window's 64 x 64 icon as raw RGBA, top row first
                                   (16384 bytes), the same pixels as the .ico's 64 x 64 image

Both come from this one drawing so that the window and the program never show different icons.
Run it again after changing the drawing; it needs only Python's standard library.
"""
import math
import pathlib
import struct
import zlib

SIZES = [16, 24, 32, 48, 64, 256]
WINDOW_SIZE = 64
SUPERSAMPLE = 4


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def over(under, colour, alpha):
    """`colour` with coverage `alpha` over the premultiplied-free RGBA `under`."""
    r, g, b, a = under
    out_a = alpha + a * (1 - alpha)
    if out_a == 0:
        return (0.0, 0.0, 0.0, 0.0)
    blend = lambda top, bottom: (top * alpha + bottom * a * (1 - alpha)) / out_a
    return (blend(colour[0], r), blend(colour[1], g), blend(colour[2], b), out_a)


def inside_rounded_square(x, y, radius):
    cx = min(max(x, radius), 64 - radius)
    cy = min(max(y, radius), 64 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def distance_to_curve(x, y, points):
    best = 1e9
    for (ax, ay), (bx, by) in zip(points, points[1:]):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        best = min(best, math.hypot(x - ax - t * dx, y - ay - t * dy))
    return best


def bezier(p0, p1, p2, steps=24):
    return [((1 - t) ** 2 * p0[0] + 2 * (1 - t) * t * p1[0] + t * t * p2[0],
             (1 - t) ** 2 * p0[1] + 2 * (1 - t) * t * p1[1] + t * t * p2[1])
            for t in (i / steps for i in range(steps + 1))]


TRUNK = bezier((17.0, 58.0), (15.0, 36.0), (27.0, 21.0))
CROWN = (27.0, 21.0)
# Fronds: an end point and how far the leaf bows, drooping towards its tip.
FRONDS = [((8.0, 24.0), 5.0), ((13.0, 13.0), 4.0), ((28.0, 8.0), -3.0), ((42.0, 13.0), -4.0), ((47.0, 26.0), -5.0)]
FROND_CURVES = []
for end, bow in FRONDS:
    mid = ((CROWN[0] + end[0]) / 2, (CROWN[1] + end[1]) / 2 - abs(bow) - 2)
    FROND_CURVES.append(bezier(CROWN, (mid[0] + bow * 0.3, mid[1]), end, 16))


def shade(x, y):
    """The colour at design point (x, y) of the 64 x 64 design, as RGBA floats 0..1."""
    if not inside_rounded_square(x, y, 12.0):
        return (0.0, 0.0, 0.0, 0.0)
    horizon = 41.0
    if y < horizon:
        t = y / horizon
        sky = mix((1.00, 0.62, 0.30), (0.94, 0.40, 0.47), t)
        colour = (*sky, 1.0)
        sun = math.hypot(x - 38.0, y - 37.0)
        if sun < 12.0:
            colour = over(colour, (1.00, 0.89, 0.55), 1.0)
        elif sun < 15.0:
            colour = over(colour, (1.00, 0.80, 0.50), 0.35 * (15.0 - sun) / 3.0)
    else:
        t = (y - horizon) / (64.0 - horizon)
        sea = mix((0.16, 0.62, 0.72), (0.07, 0.33, 0.55), t)
        colour = (*sea, 1.0)
        # The sun's glitter on the water, and a few calm swells.
        if abs(x - 38.0) < 8.0 - (y - horizon) * 0.3 and int(y) % 3 == 0:
            colour = over(colour, (1.00, 0.85, 0.60), 0.55)
        elif int(y + 0.5 * math.sin(x / 3.0)) % 6 == 3:
            colour = over(colour, (0.55, 0.85, 0.90), 0.35)
    # The island under the palm.
    if ((x - 14.0) / 26.0) ** 2 + ((y - 66.0) / 12.0) ** 2 <= 1.0:
        colour = over(colour, (0.96, 0.83, 0.58), 1.0)
    if distance_to_curve(x, y, TRUNK) < 2.0 - (58.0 - y) * 0.02:
        colour = over(colour, (0.33, 0.22, 0.18), 1.0)
    for curve in FROND_CURVES:
        d = distance_to_curve(x, y, curve)
        along = math.hypot(x - CROWN[0], y - CROWN[1]) / 22.0
        if d < 2.6 * max(0.25, 1.0 - along * 0.8):
            colour = over(colour, (0.10, 0.42, 0.26), 1.0)
    if math.hypot(x - CROWN[0], y - CROWN[1]) < 2.4:
        colour = over(colour, (0.27, 0.18, 0.13), 1.0)
    return colour


def render(size):
    """RGBA bytes, top row first."""
    pixels = bytearray()
    step = 64.0 / size
    for row in range(size):
        for column in range(size):
            total = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    x = (column + (sx + 0.5) / SUPERSAMPLE) * step
                    y = (row + (sy + 0.5) / SUPERSAMPLE) * step
                    r, g, b, a = shade(x, y)
                    total[0] += r * a
                    total[1] += g * a
                    total[2] += b * a
                    total[3] += a
            alpha = total[3] / SUPERSAMPLE ** 2
            if alpha == 0:
                pixels += bytes(4)
                continue
            rgb = [min(255, round(c / total[3] * 255)) for c in total[:3]]
            pixels += bytes(rgb + [min(255, round(alpha * 255))])
    return bytes(pixels)


def dib(size, rgba):
    """A 32-bit icon image: BITMAPINFOHEADER, BGRA rows bottom first, an empty AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = [rgba[i * size * 4:(i + 1) * size * 4] for i in range(size)]
    xor = bytearray()
    for row in reversed(rows):
        for i in range(0, len(row), 4):
            xor += bytes((row[i + 2], row[i + 1], row[i], row[i + 3]))
    mask_stride = ((size + 31) // 32) * 4
    return header + bytes(xor) + bytes(mask_stride * size)


def png(size, rgba):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + rgba[i * size * 4:(i + 1) * size * 4] for i in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    out = pathlib.Path(__file__).resolve().parent.parent / "src" / "resources"
    out.mkdir(parents=True, exist_ok=True)
    images = {size: render(size) for size in SIZES}
    # Explorer reads a 256-pixel image stored as PNG; the small ones are plain bitmaps.
    blobs = [png(size, images[size]) if size == 256 else dib(size, images[size]) for size in SIZES]
    directory = struct.pack("<HHH", 0, 1, len(SIZES))
    offset = 6 + 16 * len(SIZES)
    for size, blob in zip(SIZES, blobs):
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    (out / "launcher.ico").write_bytes(directory + b"".join(blobs))
    (out / "window_icon.rgba").write_bytes(images[WINDOW_SIZE])


if __name__ == "__main__":
    main()
