"""Sound compared as the scripts read it back: interleaved 16-bit stereo
samples, their level block by block, and how two levels go together."""
import struct


def samples(raw):
    """Interleaved 16-bit stereo samples of raw little-endian bytes."""
    return struct.unpack("<%dh" % (len(raw) // 2), raw)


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
