#!/usr/bin/env python3
"""Generates the 50 built-in click sounds into resources/sounds/.

Every sound is mono unsigned 8-bit PCM at 44 100 Hz with exactly the sample
count of its bank entry. Silence is stored as byte 127 (the loader's zero) and
every sound is scaled so that its positive peak is byte 255. Thirteen files
carry further chunks after the data (LIST, cue, smpl, acid, strc).

Synthesis uses a fixed random seed per sound; the three vocal sounds are voiced
by espeak-ng. Run:  python3 tools/soundgen/soundgen.py [output-dir]
"""

import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 44100
FIRST_ID = 31827

# (name, samples, file stem) in bank order.
BANK = [
    ("Acid bass drum", 2508), ("Acid Bell", 32490), ("Alone Bass", 12800),
    ("Barbarian Drums", 24017), ("Bass Drum", 8330), ("Beat Box", 10952),
    ("Birdy", 11818), ("Blues Loops", 14136), ("Bongo", 11116), ("Cameo", 7216),
    ("Castanets", 337), ("Claps", 5089), ("Claw Tamtam", 6482),
    ("Closed Hihat", 3063), ("Dog", 5863), ("Double Rhythm", 13574),
    ("Dry", 7834), ("Echo Claps", 24427), ("Expanded High", 22144),
    ("Flexatone", 27767), ("Hard kick", 17589), ("Heartbeat", 8765),
    ("High Jazz Snare", 3270), ("High Sequence", 5937), ("HiHat", 4316),
    ("Hiphop house", 17240), ("Hiphoping Drums", 41344),
    ("Industrial Sounds", 13312), ("Kick", 2047), ("Night Rhythm", 16576),
    ("Magic Bell Flower", 109270), ("Muted", 5147), ("Noise HiHat", 2359),
    ("Open HiHat", 20640), ("Ouch", 6595), ("Pretty Drums", 39012),
    ("Pointy Drums", 22562), ("Rhythmic Drums", 17841), ("Ride", 36840),
    ("Rim Shot", 868), ("Rocking Beat", 36480), ("Scream", 70944),
    ("Shaman Drums", 47488), ("Snare", 7478), ("Snip", 3131),
    ("Space Synthesize", 18688), ("Synth Noise", 8765), ("Tech Snare", 4815),
    ("Uh-Huh", 15360), ("Ultra Drums", 24559),
]

# Indices whose files carry chunks after the data.
WITH_EXTRA_CHUNKS = {1, 3, 7, 15, 17, 19, 26, 30, 35, 38, 40, 42, 45}


def stem(index):
    name = BANK[index][0].lower().replace(" ", "-")
    return "%02d-%s" % (index, name)


# --- building blocks -------------------------------------------------------

def zeros(n):
    return [0.0] * n


def add_at(dest, src, offset, gain=1.0):
    for i, v in enumerate(src):
        j = offset + i
        if j >= len(dest):
            break
        dest[j] += gain * v


def env_exp(n, tau, attack=0.0005):
    a = max(1, int(attack * RATE))
    out = []
    for i in range(n):
        t = i / RATE
        g = math.exp(-t / tau)
        if i < a:
            g *= i / a
        out.append(g)
    return out


def noise(n, rng):
    return [rng.uniform(-1.0, 1.0) for _ in range(n)]


class Biquad:
    """RBJ cookbook biquad."""

    def __init__(self, kind, freq, q=0.707):
        w = 2.0 * math.pi * freq / RATE
        cw, sw = math.cos(w), math.sin(w)
        alpha = sw / (2.0 * q)
        if kind == "lp":
            b = [(1 - cw) / 2, 1 - cw, (1 - cw) / 2]
        elif kind == "hp":
            b = [(1 + cw) / 2, -(1 + cw), (1 + cw) / 2]
        else:  # band-pass, 0 dB peak
            b = [alpha, 0.0, -alpha]
        a = [1 + alpha, -2 * cw, 1 - alpha]
        self.b = [x / a[0] for x in b]
        self.a = [a[1] / a[0], a[2] / a[0]]
        self.x1 = self.x2 = self.y1 = self.y2 = 0.0

    def step(self, x):
        y = (self.b[0] * x + self.b[1] * self.x1 + self.b[2] * self.x2
             - self.a[0] * self.y1 - self.a[1] * self.y2)
        self.x2, self.x1 = self.x1, x
        self.y2, self.y1 = self.y1, y
        return y

    def run(self, xs):
        return [self.step(x) for x in xs]


def filt(xs, kind, freq, q=0.707):
    return Biquad(kind, freq, q).run(xs)


def mul(xs, ys):
    return [x * y for x, y in zip(xs, ys)]


def sweep_sine(n, f0, f1, sweep_tau, phase=0.0):
    out, ph = [], phase
    for i in range(n):
        t = i / RATE
        f = f1 + (f0 - f1) * math.exp(-t / sweep_tau)
        ph += 2 * math.pi * f / RATE
        out.append(math.sin(ph))
    return out


def partials(n, f0, parts):
    """parts: (ratio, amplitude, decay seconds)."""
    out = zeros(n)
    for ratio, amp, tau in parts:
        w = 2 * math.pi * f0 * ratio / RATE
        for i in range(n):
            out[i] += amp * math.sin(w * i) * math.exp(-i / RATE / tau)
    return out


def square(n, f):
    return [1.0 if math.sin(2 * math.pi * f * i / RATE) >= 0 else -1.0 for i in range(n)]


def saw(n, f):
    return [2.0 * ((f * i / RATE) % 1.0) - 1.0 for i in range(n)]


def soft_clip(xs, drive):
    return [math.tanh(drive * x) for x in xs]


# --- instruments -----------------------------------------------------------

def kick(n, f0=150.0, f1=45.0, sweep=0.03, tau=0.12, click=0.3, rng=None, drive=1.0):
    body = mul(sweep_sine(n, f0, f1, sweep), env_exp(n, tau))
    if click and rng:
        c = mul(filt(noise(n, rng), "hp", 2000), env_exp(n, 0.003))
        add_at(body, c, 0, click)
    return soft_clip(body, drive) if drive != 1.0 else body


def snare(n, rng, tone=190.0, tone_tau=0.05, noise_tau=0.09, bright=2500.0, mix=0.7):
    body = mul(sweep_sine(n, tone * 1.4, tone, 0.01), env_exp(n, tone_tau))
    sn = mul(filt(noise(n, rng), "hp", bright), env_exp(n, noise_tau))
    return [(1 - mix) * a + mix * b for a, b in zip(body, sn)]


def hat(n, rng, tau):
    metal = zeros(n)
    for f in (317.0, 421.0, 533.0, 647.0, 789.0, 1013.0):
        add_at(metal, square(n, f * 2.1), 0, 1.0 / 6)
    mixed = [0.5 * a + 0.8 * b for a, b in zip(metal, noise(n, rng))]
    return mul(filt(filt(mixed, "hp", 7000), "hp", 6000), env_exp(n, tau))


def tom(n, f, tau, rng):
    body = mul(sweep_sine(n, f * 1.6, f, 0.02), env_exp(n, tau))
    skin = mul(filt(noise(n, rng), "bp", f * 4, 1.0), env_exp(n, 0.01))
    return [a + 0.3 * b for a, b in zip(body, skin)]


def clap(n, rng, tail=0.06):
    out = zeros(n)
    src = filt(noise(n, rng), "bp", 1200, 1.2)
    for k, off in enumerate((0.0, 0.011, 0.022, 0.031)):
        o = int(off * RATE)
        tau = 0.004 if k < 3 else tail
        seg = mul(src[:n - o], env_exp(n - o, tau))
        add_at(out, seg, o)
    return out


def bell(n, f0, tau, rng=None):
    return partials(n, f0, [(1.0, 1.0, tau), (2.76, 0.5, tau * 0.6),
                            (5.40, 0.3, tau * 0.35), (8.93, 0.15, tau * 0.2)])


def fm_bell(n, fc, ratio, index, tau):
    out = []
    for i in range(n):
        t = i / RATE
        e = math.exp(-t / tau)
        m = index * e * math.sin(2 * math.pi * fc * ratio * t)
        out.append(e * math.sin(2 * math.pi * fc * t + m))
    return out


def pattern(n, hits):
    """hits: (time s, signal, gain)."""
    out = zeros(n)
    for t, sig, g in hits:
        add_at(out, sig, int(t * RATE), g)
    return out


def fade_out(xs, seconds):
    m = min(len(xs), max(1, int(seconds * RATE)))
    for k in range(m):
        xs[len(xs) - m + k] *= (m - 1 - k) / m
    return xs


# --- the bank ---------------------------------------------------------------

def make(index, n, rng):
    H = lambda s: int(s * RATE)  # noqa: E731
    if index == 0:
        return kick(n, 180, 50, 0.012, 0.02, 0.4, rng, drive=2.5)
    if index == 1:
        return fm_bell(n, 880.0, 3.5, 4.0, 0.25)
    if index == 2:
        s = saw(n, 55.0)
        out, lp = [], Biquad("lp", 1800, 4.0)
        for i, x in enumerate(s):
            if i % 64 == 0:
                f = 200 + 2200 * math.exp(-i / RATE / 0.06)
                lp = _retune(lp, "lp", f, 4.0)
            out.append(lp.step(x))
        return mul(out, env_exp(n, 0.12, 0.002))
    if index == 3:
        return pattern(n, [(0.0, tom(H(0.25), 85, 0.12, rng), 1.0),
                           (0.17, tom(H(0.25), 75, 0.12, rng), 0.8),
                           (0.30, tom(H(0.24), 95, 0.15, rng), 1.0)])
    if index == 4:
        return kick(n, 120, 45, 0.03, 0.06, 0.2, rng)
    if index == 5:
        k = kick(H(0.12), 140, 60, 0.02, 0.04, 0.1, rng)
        ts = mul(filt(noise(H(0.1), rng), "bp", 6000, 2.0), env_exp(H(0.1), 0.025))
        return pattern(n, [(0.0, k, 1.0), (0.13, ts, 0.7)])
    if index == 6:
        out = zeros(n)
        for k, t in enumerate((0.0, 0.09, 0.17)):
            m = H(0.08)
            ch = sweep_sine(m, 2800 + 300 * k, 4800, 0.02)
            vib = [1.0 + 0.3 * math.sin(2 * math.pi * 40 * i / RATE) for i in range(m)]
            add_at(out, mul(mul(ch, vib), env_exp(m, 0.025, 0.003)), int(t * RATE))
        return out
    if index == 7:
        return pattern(n, [(0.0, kick(H(0.2), 110, 50, 0.03, 0.07, 0.2, rng), 1.0),
                           (0.0, hat(H(0.06), rng, 0.015), 0.4),
                           (0.21, hat(H(0.06), rng, 0.015), 0.3),
                           (0.16, snare(H(0.16), rng, 200, 0.04, 0.06), 0.7)])
    if index == 8:
        return pattern(n, [(0.0, tom(H(0.12), 420, 0.04, rng), 1.0),
                           (0.12, tom(H(0.13), 300, 0.05, rng), 0.9)])
    if index == 9:
        s = [0.5 * a + 0.5 * b for a, b in zip(square(n, 540), square(n, 800))]
        return mul(filt(s, "bp", 900, 2.0), env_exp(n, 0.04))
    if index == 10:
        return mul(filt(noise(n, rng), "bp", 3200, 1.5), env_exp(n, 0.0015, 0.0001))
    if index == 11:
        return clap(n, rng)
    if index == 12:
        p = partials(n, 180.0, [(1.0, 0.8, 0.08), (1.47, 0.6, 0.06), (2.09, 0.5, 0.05),
                                (2.56, 0.4, 0.04), (3.83, 0.3, 0.03), (5.31, 0.2, 0.02)])
        a = mul(filt(noise(n, rng), "hp", 3000), env_exp(n, 0.004))
        return [x + 0.5 * y for x, y in zip(p, a)]
    if index == 13:
        return hat(n, rng, 0.015)
    if index == 14:
        return bark(n, rng)
    if index == 15:
        return pattern(n, [(0.0, kick(H(0.15), 130, 50, 0.02, 0.05, 0.2, rng), 1.0),
                           (0.075, kick(H(0.15), 130, 50, 0.02, 0.05, 0.2, rng), 0.8),
                           (0.15, hat(H(0.05), rng, 0.012), 0.4),
                           (0.23, hat(H(0.07), rng, 0.012), 0.4)])
    if index == 16:
        return snare(n, rng, 210, 0.02, 0.025, 1500, 0.5)
    if index == 17:
        out = zeros(n)
        for k in range(4):
            add_at(out, clap(H(0.12), rng, 0.04), H(0.13 * k), 0.6 ** k)
        return out
    if index == 18:
        out = zeros(n)
        for k, f in enumerate((2093.0, 2637.0, 3136.0, 4186.0, 2100.0, 3142.0)):
            add_at(out, mul([math.sin(2 * math.pi * f * i / RATE) for i in range(n)],
                            env_exp(n, 0.12 + 0.02 * k, 0.002)), 0, 0.2)
        return out
    if index == 19:
        out, ph = [], 0.0
        for i in range(n):
            t = i / RATE
            f = 900 + 250 * math.sin(2 * math.pi * 7.5 * t) * math.exp(-t / 0.4)
            ph += 2 * math.pi * f / RATE
            out.append(math.sin(ph) + 0.2 * math.sin(3 * ph))
        return mul(out, env_exp(n, 0.22, 0.004))
    if index == 20:
        return kick(n, 200, 40, 0.02, 0.16, 0.6, rng, drive=3.0)
    if index == 21:
        return pattern(n, [(0.0, kick(H(0.1), 70, 45, 0.02, 0.03, 0.0, None), 1.0),
                           (0.11, kick(H(0.09), 65, 42, 0.02, 0.025, 0.0, None), 0.7)])
    if index == 22:
        return snare(n, rng, 330, 0.015, 0.03, 5000, 0.75)
    if index == 23:
        out = zeros(n)
        for k, f in enumerate((1318.5, 1568.0, 1975.5, 2637.0)):
            m = H(0.03)
            add_at(out, mul(square(m, f), env_exp(m, 0.008, 0.0005)), H(0.033 * k), 0.8)
        return filt(out, "lp", 6000)
    if index == 24:
        return hat(n, rng, 0.03)
    if index == 25:
        return pattern(n, [(0.0, kick(H(0.18), 120, 48, 0.025, 0.06, 0.2, rng), 1.0),
                           (0.1, hat(H(0.06), rng, 0.012), 0.35),
                           (0.2, clap(H(0.12), rng, 0.05), 0.7),
                           (0.3, hat(H(0.06), rng, 0.012), 0.35)])
    if index == 26:
        return pattern(n, [(0.0, kick(H(0.2), 130, 45, 0.03, 0.08, 0.3, rng, 1.5), 1.0),
                           (0.12, hat(H(0.06), rng, 0.015), 0.35),
                           (0.24, snare(H(0.2), rng, 190, 0.05, 0.08), 0.8),
                           (0.36, hat(H(0.06), rng, 0.015), 0.35),
                           (0.48, kick(H(0.2), 130, 45, 0.03, 0.08, 0.3, rng, 1.5), 0.9),
                           (0.60, kick(H(0.2), 130, 45, 0.03, 0.08, 0.3, rng, 1.5), 0.7),
                           (0.72, snare(H(0.2), rng, 190, 0.05, 0.08), 0.8)])
    if index == 27:
        p = partials(n, 143.0, [(1.0, 0.5, 0.12), (2.33, 0.6, 0.09), (3.71, 0.5, 0.07),
                                (5.19, 0.4, 0.05), (7.77, 0.3, 0.04)])
        rm = [x * math.sin(2 * math.pi * 61 * i / RATE) for i, x in enumerate(p)]
        grit = mul(filt(noise(n, rng), "bp", 2500, 0.8), env_exp(n, 0.05))
        return soft_clip([a + 0.4 * b for a, b in zip(rm, grit)], 2.0)
    if index == 28:
        return kick(n, 160, 55, 0.01, 0.02, 0.3, rng)
    if index == 29:
        shaker = lambda: mul(filt(noise(H(0.05), rng), "hp", 5000), env_exp(H(0.05), 0.012))  # noqa: E731
        return pattern(n, [(0.0, tom(H(0.2), 110, 0.09, rng), 0.9),
                           (0.09, shaker(), 0.3), (0.19, shaker(), 0.25),
                           (0.24, tom(H(0.14), 140, 0.06, rng), 0.6)])
    if index == 30:
        out = zeros(n)
        notes = (1046.5, 1318.5, 1568.0, 2093.0, 1568.0, 2637.0, 3136.0)
        for k, f in enumerate(notes):
            off = H(0.11 * k)
            add_at(out, bell(n - off, f, 0.7), off, 0.5)
        shimmer = [0.15 * math.sin(2 * math.pi * 5.0 * i / RATE) + 1.0 for i in range(n)]
        return mul(out, shimmer)
    if index == 31:
        return pluck(n, 196.0, rng, damping=0.6)
    if index == 32:
        return mul(filt(noise(n, rng), "hp", 5000), env_exp(n, 0.012))
    if index == 33:
        return hat(n, rng, 0.16)
    if index == 34:
        return voice(n, "Ouch", ["-s", "450", "-p", "60"])
    if index == 35:
        seq = ((0.0, 196), (0.14, 262), (0.28, 330), (0.42, 262), (0.56, 392), (0.70, 330))
        hits = [(t, tom(H(0.2), f, 0.08, rng), 0.9) for t, f in seq]
        return pattern(n, hits)
    if index == 36:
        ping = lambda f: mul(square(H(0.02), f), env_exp(H(0.02), 0.004, 0.0001))  # noqa: E731
        return pattern(n, [(0.0, ping(2400), 0.6), (0.0, tom(H(0.2), 160, 0.07, rng), 0.9),
                           (0.16, ping(3000), 0.5), (0.25, tom(H(0.2), 200, 0.06, rng), 0.8),
                           (0.38, ping(2400), 0.6)])
    if index == 37:
        return pattern(n, [(0.0, kick(H(0.15), 120, 50, 0.02, 0.05, 0.2, rng), 1.0),
                           (0.1, tom(H(0.12), 220, 0.04, rng), 0.6),
                           (0.2, snare(H(0.15), rng), 0.8),
                           (0.3, tom(H(0.1), 260, 0.04, rng), 0.5)])
    if index == 38:
        p = partials(n, 420.0, [(1.0, 0.3, 0.5), (1.59, 0.25, 0.45), (2.14, 0.3, 0.4),
                                (2.87, 0.2, 0.35), (3.43, 0.2, 0.3), (4.95, 0.15, 0.25)])
        wash = mul(filt(noise(n, rng), "hp", 4500), env_exp(n, 0.35, 0.001))
        return [a + 0.5 * b for a, b in zip(p, wash)]
    if index == 39:
        t1 = partials(n, 500.0, [(1.0, 0.6, 0.004), (3.2, 0.8, 0.003)])
        c = mul(filt(noise(n, rng), "bp", 1800, 1.0), env_exp(n, 0.003))
        return [a + b for a, b in zip(t1, c)]
    if index == 40:
        K = lambda: kick(H(0.2), 120, 45, 0.03, 0.07, 0.25, rng, 1.3)  # noqa: E731
        S = lambda: snare(H(0.2), rng, 185, 0.05, 0.09)  # noqa: E731
        return pattern(n, [(0.0, K(), 1.0), (0.2, S(), 0.85), (0.4, K(), 0.9),
                           (0.5, K(), 0.8), (0.6, S(), 0.85)]
                       + [(0.1 * k, hat(H(0.05), rng, 0.012), 0.25) for k in range(8)])
    if index == 41:
        return voice(n, "aaaaaaah", ["-s", "80", "-p", "99", "-a", "200"])
    if index == 42:
        hits = []
        for k, (t, f, g) in enumerate(((0.0, 70, 1.0), (0.27, 70, 0.7), (0.40, 85, 0.8),
                                       (0.67, 70, 0.9), (0.80, 62, 0.7))):
            hits.append((t, tom(H(0.3), f, 0.14, rng), g))
        dry = pattern(n, hits)
        wet = list(dry)
        for d, g in ((0.031, 0.3), (0.047, 0.25), (0.071, 0.2)):
            add_at(wet, dry, H(d), g)
        return wet
    if index == 43:
        return snare(n, rng)
    if index == 44:
        sn = lambda: mul(filt(noise(H(0.012), rng), "bp", 5500, 3.0), env_exp(H(0.012), 0.002))  # noqa: E731
        return pattern(n, [(0.0, sn(), 1.0), (0.04, sn(), 0.8)])
    if index == 45:
        out, ph = [], 0.0
        for i in range(n):
            t = i / RATE
            f = 200 + 2800 * math.exp(-t / 0.08)
            ph += 2 * math.pi * f / RATE
            out.append(math.sin(ph + 2.0 * math.sin(ph * 1.5)))
        return mul(out, env_exp(n, 0.15, 0.002))
    if index == 46:
        src, out = noise(n, rng), []
        bp = Biquad("bp", 500, 8.0)
        for i, x in enumerate(src):
            if i % 32 == 0:
                bp = _retune(bp, "bp", 400 + 3000 * (i / n), 8.0)
            out.append(bp.step(x))
        return mul(out, env_exp(n, 0.08, 0.002))
    if index == 47:
        return snare(n, rng, 180, 0.02, 0.04, 3000, 0.6)
    if index == 48:
        return voice(n, "uh-huh", ["-s", "260", "-p", "40"])
    if index == 49:
        roll = [(0.3 + 0.035 * k, snare(H(0.1), rng, 200, 0.02, 0.04), 0.3 + 0.1 * k)
                for k in range(6)]
        return pattern(n, [(0.0, kick(H(0.3), 180, 40, 0.03, 0.12, 0.5, rng, 2.0), 1.0)] + roll)
    raise ValueError(index)


def _retune(old, kind, freq, q):
    new = Biquad(kind, freq, q)
    new.x1, new.x2, new.y1, new.y2 = old.x1, old.x2, old.y1, old.y2
    return new


def pluck(n, f, rng, damping):
    period = int(RATE / f)
    line = [rng.uniform(-1, 1) for _ in range(period)]
    out = []
    for i in range(n):
        x = line[i % period]
        nxt = line[(i + 1) % period]
        line[i % period] = damping * 0.5 * (x + nxt) + (1 - damping) * x * 0.9
        out.append(x)
    return mul(filt(out, "lp", 2500), env_exp(n, 0.04))


def bark(n, rng):
    """A dog's bark: a rough voiced burst whose pitch jumps up and falls,
    through two mouth formants."""
    out, ph = [], 0.0
    for i in range(n):
        t = i / RATE
        f = 380 + 420 * math.exp(-((t - 0.03) / 0.03) ** 2)
        f *= 1.0 + 0.06 * rng.uniform(-1, 1)
        ph += 2 * math.pi * f / RATE
        pulse = (ph / (2 * math.pi)) % 1.0
        out.append(2 * pulse - 1 + 0.5 * rng.uniform(-1, 1))
    f1 = filt(out, "bp", 900, 3.0)
    f2 = filt(out, "bp", 2300, 4.0)
    v = [a + 0.6 * b for a, b in zip(f1, f2)]
    e = [min(1.0, t / 0.006) * math.exp(-max(0.0, t - 0.02) / 0.035)
         for t in (i / RATE for i in range(n))]
    return soft_clip(mul(v, e), 3.0)


def voice(n, text, args):
    """Voices `text` with espeak-ng, trims its silences and resamples it to n."""
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "v.wav")
        subprocess.run(["espeak-ng", "-v", "en"] + args + ["-w", path, text], check=True)
        with wave.open(path) as w:
            raw = w.readframes(w.getnframes())
            count = w.getnframes()
    xs = list(struct.unpack("<%dh" % count, raw))
    peak = max(abs(x) for x in xs) or 1
    first = next(i for i, x in enumerate(xs) if abs(x) > 0.02 * peak)
    last = len(xs) - next(i for i, x in enumerate(reversed(xs)) if abs(x) > 0.02 * peak)
    xs = [x / peak for x in xs[first:last]]
    out = []
    for i in range(n):
        pos = i * (len(xs) - 1) / (n - 1)
        k = int(pos)
        frac = pos - k
        nxt = xs[min(k + 1, len(xs) - 1)]
        out.append(xs[k] * (1 - frac) + nxt * frac)
    return out


# --- encoding --------------------------------------------------------------

def to_bytes(xs):
    """Scales the positive peak to byte 255; silence is byte 127."""
    xs = fade_out(list(xs), 0.002)
    hi, lo = max(xs), min(xs)
    if -lo > hi:
        xs = [-x for x in xs]
        hi = -lo
    scale = 1.0 / hi if hi > 0 else 0.0
    out = bytearray()
    for x in xs:
        b = int(math.floor(127.0 + 128.0 * x * scale + 0.5))
        out.append(max(0, min(255, b)))
    return bytes(out)


def chunk(tag, payload):
    data = tag + struct.pack("<I", len(payload)) + payload
    return data + (b"\0" if len(payload) % 2 else b"")


def extra_chunks(index, n):
    name = BANK[index][0].encode("ascii") + b"\0"
    info = b"INFO" + chunk(b"INAM", name) + chunk(b"ISFT", b"cadenz soundgen\0")
    cue = struct.pack("<I", 1) + struct.pack("<II4sIII", 1, 0, b"data", 0, 0, 0)
    smpl = struct.pack("<9I", 0, 0, 1000000000 // RATE, 60, 0, 0, 0, 1, 0)
    smpl += struct.pack("<6I", 1, 0, 0, n - 1, 0, 0)
    acid = struct.pack("<IHHfIHHf", 0x2, 60, 0x8000, 0.0, 1, 4, 4, 120.0)
    strc = struct.pack("<7I", 28, 1, 0, 0, n, 0, 0)
    return (chunk(b"LIST", info) + chunk(b"cue ", cue) + chunk(b"smpl", smpl)
            + chunk(b"acid", acid) + chunk(b"strc", strc))


def wave_file(index, samples):
    n = len(samples)
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, RATE, 1, 8)
    body = b"WAVE" + chunk(b"fmt ", fmt) + chunk(b"data", samples)
    if index in WITH_EXTRA_CHUNKS:
        body += extra_chunks(index, n)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..",
                                                                 "resources", "sounds")
    os.makedirs(out_dir, exist_ok=True)
    for index, (name, n) in enumerate(BANK):
        rng = random.Random(FIRST_ID + index)
        samples = make(index, n, rng)
        assert len(samples) == n, (name, len(samples))
        with open(os.path.join(out_dir, stem(index) + ".wav"), "wb") as f:
            f.write(wave_file(index, to_bytes(samples)))
        print("%d %-18s %6d" % (FIRST_ID + index, name, n))


if __name__ == "__main__":
    main()
