"""What the scripts read back with ffmpeg and ffprobe, bounded in host time:
a file's stream entries, two pictures' PSNR, interleaved 16-bit stereo
samples, their level block by block, and how two levels go together."""
import struct
import subprocess
import sys

# A program that never ends fails its script in a minute or two, not at
# ctest's timeout.
LIMIT = 120


def bounded(command, timeout=LIMIT, **options):
    try:
        return subprocess.run(command, timeout=timeout, **options)
    except subprocess.TimeoutExpired:
        print("FAIL %s did not end within %d s" % (" ".join(command), timeout))
        sys.exit(1)


def probe(path, *entries):
    """ffprobe's entries of a file: each key with its values in order."""
    out = bounded(["ffprobe", "-v", "error", *entries, "-of", "default=nw=1", path],
                  capture_output=True, text=True, check=True).stdout
    values = {}
    for line in out.splitlines():
        key, _, value = line.partition("=")
        values.setdefault(key, []).append(value)
    return values


def psnr(a, b):
    """The average PSNR of two pictures in dB (inf where they are equal)."""
    out = bounded(["ffmpeg", "-v", "info", "-nostats", "-i", a, "-i", b, "-lavfi", "psnr", "-f", "null", "-"],
                  capture_output=True, text=True).stderr
    for word in out.split():
        if word.startswith("average:"):
            return float(word.split(":")[1])
    return 0.0


def samples(raw):
    """Interleaved 16-bit stereo samples of raw little-endian bytes."""
    return struct.unpack("<%dh" % (len(raw) // 2), raw)


def pcm(path):
    """Interleaved 16-bit stereo samples of a file's sound, through ffmpeg."""
    raw = bounded(["ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-ac", "2", "-ar", "44100", "-"],
                  capture_output=True, check=True).stdout
    return samples(raw)


def envelope(samples, block):
    """Mean absolute level of each block of `block` stereo frames."""
    out = []
    for i in range(0, len(samples) // 2 - block + 1, block):
        part = samples[2 * i:2 * (i + block)]
        out.append(sum(abs(s) for s in part) / len(part))
    return out


def correlation(a, b):
    n = min(len(a), len(b))
    a, b = a[:n], b[:n]
    ma, mb = sum(a) / n, sum(b) / n
    num = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    den = (sum((x - ma) ** 2 for x in a) * sum((y - mb) ** 2 for y in b)) ** 0.5
    return num / den if den else 0.0
