"""An independent reference of the random data generator, written from its
description: xoshiro256** seeded by SplitMix64 and the sampling rules."""
import math
import struct

M64 = (1 << 64) - 1
MAX = 1.7976931348623157e308


class Ref:
    """xoshiro256** seeded by SplitMix64, with the sampling rules of the data."""

    def __init__(self, seed):
        self.s = []
        z = seed
        for _ in range(4):
            z = (z + 0x9E3779B97F4A7C15) & M64
            x = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & M64
            x = ((x ^ (x >> 27)) * 0x94D049BB133111EB) & M64
            self.s.append(x ^ (x >> 31))

    def next(self):
        s = self.s
        rot = lambda x, k: ((x << k) | (x >> (64 - k))) & M64
        out = (rot((s[1] * 5) & M64, 7) * 9) & M64
        t = (s[1] << 17) & M64
        s[2] ^= s[0]
        s[3] ^= s[1]
        s[1] ^= s[2]
        s[0] ^= s[3]
        s[2] ^= t
        s[3] = rot(s[3], 45)
        return out

    def frac52(self):
        bits = (self.next() >> 12) | 0x3FF0000000000000
        return struct.unpack("<d", struct.pack("<Q", bits))[0] - 1.0

    def uniform_int(self, low, high):
        if high < 1 << 32:
            r = (high - low + 1) & 0xFFFFFFFF
            if r == 0:
                return self.next() >> 32
            m = (self.next() >> 32) * r
            hi, lo = m >> 32, m & 0xFFFFFFFF
            if lo > (1 << 32) - r:
                if lo + (((self.next() >> 32) * r) >> 32) > 0xFFFFFFFF:
                    hi += 1
            return low + hi
        r = (high - low + 1) & M64
        if r == 0:
            return self.next()
        m = self.next() * r
        hi, lo = m >> 64, m & M64
        if lo > (1 << 64) - r:
            if lo + ((self.next() * r) >> 64) > M64:
                hi += 1
        return low + hi

    def uniform(self, a, b, inclusive):
        w = b - a
        if math.isfinite(w) and w < MAX:
            assert (a <= b) if inclusive else (a < b)
            return a + w * self.frac52()
        t = self.frac52()
        return t * b + (1.0 - t) * a


def ref_value(rng, low, high, integer, inclusive=True):
    x = rng.uniform(low, high, inclusive)
    if integer:
        return 0.0 if not x > 0 else float(min(int(x), M64))
    return x
