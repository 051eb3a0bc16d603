#!/usr/bin/env python3
"""Writes the named seed inputs of fuzz_stream into fuzz/stream/corpus/.

Each seed is the byte string that the target's FuzzedDataProvider reads back
as the given settings, format and blocks: integral reads take their bytes
from the end of the data, most significant byte first, so the bytes of the
reads are collected in order and written reversed. Keep this in step with
StreamFuzzer.cpp when its reads change.
"""
import os
import struct
import sys

COMMON_RATES = [8000, 11025, 22050, 44100, 48000, 88200, 96000, 176400, 192000, 384000]


class Reads:
    def __init__(self):
        self.consumed = []

    def in_range(self, lo, hi, value, bits=32):
        span, offset = hi - lo, value - lo
        assert 0 <= offset <= span
        count, shift = 0, 0
        while shift < bits and (span >> shift) > 0:
            count, shift = count + 1, shift + 8
        self.consumed += [(offset >> (8 * (count - 1 - i))) & 0xFF for i in range(count)]

    def boolean(self, value):
        self.in_range(0, 255, 1 if value else 0, 8)

    def int32(self, value):
        self.in_range(-2**31, 2**31 - 1, value)

    def data(self):
        return bytes(reversed(self.consumed))


def double_bits(x):
    return struct.unpack('<Q', struct.pack('<d', x))[0]


def float_bits(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]


def special_double(r, kind, value=None):
    if kind == 'bits':
        r.in_range(0, 9, 7)
        r.in_range(0, 2**64 - 1, double_bits(value), 64)
    else:
        r.in_range(0, 9, ['nan', 'inf', '-inf', 'denorm', '-0', 'max'].index(kind))


def special_sample(r, kind, value=None):
    if kind == 'bits':
        r.in_range(0, 7, 5)
        r.in_range(0, 2**32 - 1, float_bits(value))
    else:
        r.in_range(0, 7, ['nan', 'inf', '-inf', 'denorm'].index(kind))


def stream(volume=('bits', 1.0), quality=('bits', 1.5), mode=0, preset=0, preset_use=10,
           modulation=1, channels=2, rate=44100, period=22050, full_count=True, count=0,
           blocks=(20001, 20001, 4096), pattern=(('bits', 0.0),)):
    r = Reads()
    special_double(r, *volume)
    special_double(r, *quality)
    r.boolean(mode == 0)
    if mode != 0:
        r.int32(mode)
    r.int32(preset)
    r.boolean(-1 <= preset_use <= 50)
    if -1 <= preset_use <= 50:
        r.in_range(-1, 50, preset_use)
    else:
        r.int32(preset_use)
    r.int32(modulation)
    r.int32(0)                       # NotStereo
    r.in_range(0, 2**16 - 1, 1, 16)  # wFormatTag
    r.in_range(0, 64, channels, 16)
    if rate in COMMON_RATES:
        r.in_range(0, 3, 0)
        r.in_range(0, 9, COMMON_RATES.index(rate), 64)
    elif rate <= 400000:
        r.in_range(0, 3, 1)
        r.in_range(0, 400000, rate)
    else:
        r.in_range(0, 3, 2)
        r.in_range(0, 2**32 - 1, rate)
    r.boolean(period != 0)
    if period:
        r.in_range(100, 200000, period, 64)
    r.boolean(full_count)
    r.int32(count)
    r.in_range(1, 3, len(blocks))
    for frames in blocks:
        r.boolean(frames <= 20001)
        r.in_range(0, 20001 if frames <= 20001 else 1000000, frames)
    r.in_range(1, 64, len(pattern), 64)
    for sample in pattern:
        special_sample(r, *sample)
    return r.data()


SEEDS = {
    'pulses-44100-stereo': stream(),
    'beats-8000-stereo': stream(rate=8000, period=4000, blocks=(20001, 20001, 20001)),
    'beats-8000-without-modulation': stream(rate=8000, period=3000, modulation=0,
                                            blocks=(20001, 20001, 20001)),
    'volume-zero-48000-six-channels': stream(volume=('bits', 0.0), channels=6, rate=48000),
    'nan-quality-infinite-volume-96000-mono': stream(volume=('inf',), quality=('nan',),
                                                     channels=1, rate=96000),
    'huge-volume-negative-quality': stream(volume=('max',), quality=('bits', -5.0),
                                           rate=11025, period=5512),
    'sixty-four-channels-long-block': stream(channels=64, blocks=(50000,), rate=22050,
                                             period=11025),
    'million-frames-below-150-hz': stream(blocks=(1000000,), rate=100, period=100),
    'no-channels': stream(channels=0, blocks=(5000,)),
    'rate-149-passes-through': stream(rate=149),
    'rate-0': stream(rate=0, blocks=(3000,)),
    'rate-384000-quality-two': stream(rate=384000, quality=('bits', 2.0), period=192000),
    # Rates with no small divisor and near the top of the 32-bit range.
    'rate-prime-44101': stream(rate=44101, blocks=(4096,)),
    'rate-44056': stream(rate=44056, blocks=(4096,)),
    'rate-4294967291': stream(rate=4294967291, blocks=(4096,)),
    'rate-2147483647': stream(rate=2147483647, blocks=(4096,)),
    'rate-4294967295': stream(rate=4294967295, blocks=(4096,)),
    'preset-use-int-max': stream(preset_use=2**31 - 1),
    'preset-use-int-min': stream(preset_use=-2**31),
    'preset-use-none': stream(preset_use=-1),
    'file-mode-without-name': stream(mode=1, blocks=(2000,)),
    'short-callback-counts': stream(full_count=False, count=100, blocks=(50000, 16384, 16385)),
    'negative-callback-count': stream(full_count=False, count=-5, blocks=(40000,)),
    'non-finite-and-denormal-samples': stream(pattern=(
        ('nan',), ('inf',), ('-inf',), ('denorm',), ('bits', 0.7), ('bits', -1e-40),
        ('bits', -0.0))),
}

if __name__ == '__main__':
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'corpus')
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)
