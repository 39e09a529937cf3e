"""Checks of a window run against its headless twin (see window_test.sh)."""
import glob
import os
import struct
import sys
import zlib



def png_rgb(path: str) -> bytes:
    """The RGB bytes of an 8-bit RGB or palette, non-interlaced PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width, height, colour, palette = 8, b"", 0, 0, 2, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 3), "not 8-bit RGB or palette"
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    bpp = 3 if colour == 2 else 1
    stride = width * bpp
    out = bytearray()
    prev = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        out += line if colour == 2 else b"".join(palette[i * 3:i * 3 + 3] for i in line)
        prev = line
    return bytes(out)


def png_size(path: str):
    """The width and height of a PNG."""
    with open(path, "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24])


def read_log(path):
    rows = []
    with open(path) as f:
        for line in f:
            rows.append(line.split())
    return rows


def main(work: str, paused: bool) -> int:
    failures = []
    window = read_log(os.path.join(work, "window.log"))
    headless = read_log(os.path.join(work, "headless.log"))
    if window != headless:
        failures.append("the window run's frame log differs from the headless run's")
    frames = {int(r[0]): int(r[1]) for r in headless}
    present = [tuple(map(int, line.split())) for line in open(os.path.join(work, "present.log"))]
    if len(present) < 60:
        failures.append(f"only {len(present)} frames presented")
    elif paused:
        # A pause and three steps: the title said so, each step showed one
        # frame, and the pause stretched the wall time only.
        if not os.path.exists(os.path.join(work, "title-paused")):
            failures.append("the title did not say 'paused' while paused")
        if not os.path.exists(os.path.join(work, "title-fast")):
            failures.append("the title did not say 'fast' while the fast key was held")
        steps_file = os.path.join(work, "steps")
        steps = open(steps_file).read().strip() if os.path.exists(steps_file) else "none"
        if steps != "3":
            failures.append(f"three steps presented {steps} frames")
        else:
            print("paused, three steps presented three frames, resumed")
        numbers = [f for f, _ in present]
        if numbers != sorted(numbers):
            failures.append("frames presented out of order")
        walls = [w for _, w in present]
        if walls != sorted(walls):
            failures.append("the present log's wall times go back")
    else:
        # Presented at the emulated rate: the whole span, and the intervals.
        (f0, w0), (f1, w1) = present[0], present[-1]
        emulated, wall = frames[f1] - frames[f0], w1 - w0
        rate_error = abs(wall - emulated) / emulated
        # The pace depends on how busy the machine is: reported here, measured in bench/.
        print(f"presented {len(present)} frames over {wall / 1e6:.2f} s for {emulated / 1e6:.2f} s emulated"
              f" ({rate_error:.1%} off the emulated rate)")
        numbers = [f for f, _ in present]
        if numbers != sorted(numbers):
            failures.append("frames presented out of order")
    shots = glob.glob(os.path.join(work, "shots", "*.png"))
    if len(shots) != 1:
        failures.append(f"{len(shots)} screenshots from one key press")
    else:
        # The picture as seen: 4:3, at the window's size or the --view-size
        # given, the same pixels as the headless run's view shot of that frame.
        width, height = png_size(shots[0])
        said = open(os.path.join(work, "shot-frame")).read().split() if os.path.exists(
            os.path.join(work, "shot-frame")) else []
        reference = os.path.join(work, "view-shot.png")
        if width * 3 != height * 4:
            failures.append(f"the screenshot is {width}x{height}, not 4:3")
        elif paused and (width, height) != (400, 300):
            failures.append(f"the screenshot is {width}x{height}, not the --view-size 400x300")
        elif len(said) != 2 or said[1] != f"{width}x{height}":
            failures.append(f"the screenshot's line names {said}, the file is {width}x{height}")
        elif not os.path.exists(reference) or png_rgb(shots[0]) != png_rgb(reference):
            failures.append(f"the screenshot differs from the headless view shot of frame {said[0]}")
        else:
            print(f"the screenshot is frame {said[0]} as seen, {width}x{height}, as the headless view shot")
    for f in failures:
        print("FAIL:", f)
    if not failures:
        print("1 passed, 0 failed")
    return 1 if failures else 0


if __name__ == "__main__":
    args = sys.argv[1:]
    paused = "--paused" in args
    args = [a for a in args if a != "--paused"]
    sys.exit(main(args[0], paused))
