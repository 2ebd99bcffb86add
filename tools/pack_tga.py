#!/usr/bin/python3
# pack_tga.py -- turns one rendered picture (raw 8-bit RGBA rows, top row first) into the TGA file the game
# loads: bottom-left origin, 24-bit or 32-bit, run-length coded when that is smaller.
#
# Usage: pack_tga.py IN.rgba WIDTH HEIGHT OUT.tga [--opaque]
#   --opaque  write 24-bit colour with no alpha (the field backgrounds, which nothing lies under)
#
# Transparent and nearly transparent texels take the colour of the nearest visible texel, so that the mipmaps
# the game builds (which average colour and alpha apart) fade a sprite's edge to its own colour, not to the
# black that a renderer leaves in empty texels.
import collections
import struct
import sys

# Below this alpha a rendered texel's colour is too coarsely quantised to trust (the renderer works in
# premultiplied 8-bit), so it is replaced like an empty texel
VISIBLE_ALPHA = 16
MAX_PACKET = 128  # Pixels in one run-length packet


def bleed(rgba, width, height):
    """Gives every texel below VISIBLE_ALPHA the colour of its nearest visible texel; alpha is kept."""
    count = width * height
    alpha = rgba[3::4]
    done = bytearray(1 if a >= VISIBLE_ALPHA else 0 for a in alpha)
    if all(done) or not any(done):
        return
    # Breadth-first from every visible texel at once: each empty texel is reached first from a nearest one
    queue = collections.deque(i for i in range(count) if done[i])
    while queue:
        i = queue.popleft()
        x, y = i % width, i // width
        for n in (i - 1 if x > 0 else -1, i + 1 if x + 1 < width else -1, i - width if y > 0 else -1,
                  i + width if y + 1 < height else -1):
            if n >= 0 and not done[n]:
                done[n] = 1
                rgba[4 * n:4 * n + 3] = rgba[4 * i:4 * i + 3]
                queue.append(n)


def file_pixels(rgba, width, height, channels):
    """Rows bottom first (the format's usual origin), each pixel blue, green, red (, alpha)."""
    rows = []
    for y in reversed(range(height)):
        row = []
        for x in range(width):
            i = 4 * (y * width + x)
            r, g, b, a = rgba[i:i + 4]
            row.append(bytes((b, g, r, a)) if channels == 4 else bytes((b, g, r)))
        rows.append(row)
    return rows


def run_length(rows):
    """Type 10 image data. Packets never cross a row end, so every reader of the format decodes it alike."""
    out = bytearray()
    for row in rows:
        x = 0
        while x < len(row):
            run = 1
            while x + run < len(row) and run < MAX_PACKET and row[x + run] == row[x]:
                run += 1
            if run > 1:
                out.append(0x80 | (run - 1))
                out += row[x]
                x += run
                continue
            # A raw packet runs up to the next pair of equal pixels, which a run packet codes better
            start = x
            while x < len(row) and x - start < MAX_PACKET and not (x + 1 < len(row) and row[x + 1] == row[x]):
                x += 1
            out.append(x - start - 1)
            for pixel in row[start:x]:
                out += pixel
    return bytes(out)


def header(image_type, width, height, channels):
    descriptor = 8 if channels == 4 else 0  # Alpha bits; bit 5 clear: bottom-left origin
    return struct.pack('<BBBHHBHHHHBB', 0, 0, image_type, 0, 0, 0, 0, 0, width, height, 8 * channels,
                       descriptor)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith('--')]
    opaque = '--opaque' in sys.argv[1:]
    if len(args) != 4:
        sys.exit(__doc__ or 'usage: pack_tga.py IN.rgba WIDTH HEIGHT OUT.tga [--opaque]')
    source, width, height, target = args[0], int(args[1]), int(args[2]), args[3]
    with open(source, 'rb') as f:
        rgba = bytearray(f.read())
    if len(rgba) != 4 * width * height:
        sys.exit(f'{source}: {len(rgba)} bytes, not {width} x {height} RGBA pixels')
    channels = 3
    if not opaque:
        channels = 4
        bleed(rgba, width, height)
    elif min(rgba[3::4]) < 255:
        sys.exit(f'{source}: has transparent texels but is to be written opaque')

    rows = file_pixels(rgba, width, height, channels)
    raw = b''.join(b''.join(row) for row in rows)
    coded = run_length(rows)
    if len(coded) < len(raw):
        data = header(10, width, height, channels) + coded
    else:
        data = header(2, width, height, channels) + raw
    with open(target, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main()
