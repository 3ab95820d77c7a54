#!/usr/bin/env python3
"""Synthesises the sample game's sound effects as 16-bit PCM WAVE files.

    make_sounds.py OUTDIR

Writes into OUTDIR:
  effect.wav      short pick-up chime, 44100 Hz mono (decoded into a copy by the mixer)
  knock_1..3.wav  three knock variations, 22050 Hz mono, for the weighted set
  loop.wav        two-second seamless groove, 44100 Hz stereo (becomes ADPCM001)
  whoosh.wav      1.2 s sweep, 44100 Hz stereo, long enough to be read from the file
                  while it plays; played as the stream voice

Everything is computed here from sine, noise and envelopes with a fixed seed, so
two runs produce byte-identical files.
"""

import math
import os
import random
import struct
import sys
import wave

TAU = 2.0 * math.pi


def clamp16(x):
    v = int(round(x * 32767.0))
    return max(-32768, min(32767, v))


def write_wave(path, rate, channels, frames):
    """frames: list of floats (mono) or of (left, right) tuples, full scale 1.0."""
    data = bytearray()
    for f in frames:
        if channels == 1:
            data += struct.pack("<h", clamp16(f))
        else:
            data += struct.pack("<hh", clamp16(f[0]), clamp16(f[1]))
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(data))


def chime(rate=44100, seconds=0.35):
    """Two quick notes a fifth apart with a bright decaying tail."""
    n = int(rate * seconds)
    out = []
    split = int(rate * 0.07)
    for i in range(n):
        t = i / rate
        if i < split:
            f, t0 = 987.77, 0.0
        else:
            f, t0 = 1318.51, split / rate
        age = t - t0
        env = math.exp(-age * (30.0 if i < split else 9.0))
        attack = min(1.0, age * 400.0)
        s = math.sin(TAU * f * t) + 0.35 * math.sin(TAU * 2 * f * t) + 0.15 * math.sin(TAU * 3 * f * t)
        out.append(0.45 * attack * env * s)
    # A soft end, so the last frames are not a click.
    fade = int(rate * 0.01)
    for k in range(fade):
        out[n - 1 - k] *= k / fade
    return out


def knock(rng, pitch, decay, seconds, rate=22050):
    """A thump: a pitch-dropping sine body under a short burst of filtered noise."""
    n = int(rate * seconds)
    out = []
    low = 0.0
    phase = 0.0
    for i in range(n):
        t = i / rate
        f = pitch * (1.0 + 1.5 * math.exp(-t * 40.0))
        phase += TAU * f / rate
        body = math.sin(phase) * math.exp(-t * decay)
        low += 0.35 * (rng.uniform(-1.0, 1.0) - low)
        click = low * math.exp(-t * 90.0)
        out.append(0.55 * body + 0.35 * click)
    return out


def groove(rng, rate=44100, seconds=2.0):
    """A loop whose every partial completes whole cycles in its length, so the
    seam is inaudible: a bass pulse on the beats, a chord pad swelling from
    one side to the other, hats on the off-beats panned in turn."""
    n = int(rate * seconds)
    beat = n // 4
    hat_left = [0.0] * n
    hat_right = [0.0] * n
    for k in range(8):
        start = k * beat // 2 + beat // 4
        target, other = (hat_left, hat_right) if k % 2 == 0 else (hat_right, hat_left)
        state = 0.0
        for i in range(int(rate * 0.05)):
            j = (start + i) % n
            state = rng.uniform(-1.0, 1.0) - 0.7 * state  # tilt toward the top of the spectrum
            h = state * math.exp(-i / rate * 70.0)
            target[j] += 0.10 * h
            other[j] += 0.04 * h
    out = []
    for i in range(n):
        t = i / rate
        pos = (i % beat) / rate
        bass = math.sin(TAU * 55.0 * t) * math.exp(-pos * 6.0)
        pad = (math.sin(TAU * 220.0 * t) + math.sin(TAU * 277.0 * t) + math.sin(TAU * 330.0 * t)) / 3.0
        swell = 0.5 - 0.5 * math.cos(TAU * 0.5 * t)
        left = 0.30 * bass + 0.12 * pad * swell + hat_left[i]
        right = 0.30 * bass + 0.12 * pad * (1.0 - swell) + hat_right[i]
        out.append((left, right))
    return out


def whoosh(rng, rate=44100, seconds=1.2):
    """Noise through a resonator whose pitch rises, travelling left to right."""
    n = int(rate * seconds)
    out = []
    y1 = y2 = 0.0
    for i in range(n):
        t = i / seconds / rate
        f = 300.0 * (4.0 ** t)
        r = 0.985
        c = 2.0 * r * math.cos(TAU * f / rate)
        y = rng.uniform(-1.0, 1.0) * 0.08 + c * y1 - r * r * y2
        y2, y1 = y1, y
        env = math.sin(math.pi * t) ** 2
        s = y * env
        out.append((s * (1.0 - t), s * t))
    # The resonator's gain depends on its pitch; scale the result to a fixed peak.
    peak = max(max(abs(l), abs(r)) for l, r in out)
    return [(l * 0.6 / peak, r * 0.6 / peak) for l, r in out]


def main():
    if len(sys.argv) != 2:
        print("usage: make_sounds.py OUTDIR", file=sys.stderr)
        return 2
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    rng = random.Random(8)
    write_wave(os.path.join(outdir, "effect.wav"), 44100, 1, chime())
    for k, (pitch, decay, secs) in enumerate([(90.0, 14.0, 0.30), (130.0, 20.0, 0.22), (180.0, 28.0, 0.18)], 1):
        write_wave(os.path.join(outdir, "knock_%d.wav" % k), 22050, 1, knock(rng, pitch, decay, secs))
    write_wave(os.path.join(outdir, "loop.wav"), 44100, 2, groove(rng))
    write_wave(os.path.join(outdir, "whoosh.wav"), 44100, 2, whoosh(rng))
    return 0


if __name__ == "__main__":
    sys.exit(main())
