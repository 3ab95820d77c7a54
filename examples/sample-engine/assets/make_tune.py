#!/usr/bin/env python3
"""Writes the sample game's music: a short Standard MIDI File of type 1.

    make_tune.py OUT.mid

Four tracks: tempo and metre; a lead melody; a bass line; drums on channel 10.
Four bars of 4/4 at 100 beats per minute, a little under ten seconds.
"""

import struct
import sys

PPQ = 480  # ticks per quarter note


def vlq(value):
    """MIDI variable-length quantity: seven bits a byte, high bit on all but the last."""
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def track(events):
    """events: list of (absolute tick, bytes). Sorted stably, encoded with
    delta times and closed with the end-of-track meta event."""
    events = sorted(events, key=lambda e: e[0])
    body = bytearray()
    now = 0
    for tick, data in events:
        body += vlq(tick - now) + data
        now = tick
    body += vlq(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + bytes(body)


def meta_name(text):
    raw = text.encode("ascii")
    return b"\xff\x03" + vlq(len(raw)) + raw


def notes(channel, program, name, phrase):
    """phrase: list of (start beat, length in beats, key, velocity)."""
    ev = [(0, meta_name(name)), (0, bytes([0xC0 | channel, program]))]
    for start, length, key, velocity in phrase:
        on = int(start * PPQ)
        off = int((start + length) * PPQ) - 10  # a short gap keeps repeated keys distinct
        ev.append((on, bytes([0x90 | channel, key, velocity])))
        ev.append((off, bytes([0x80 | channel, key, 0x40])))
    return ev


def main():
    if len(sys.argv) != 2:
        print("usage: make_tune.py OUT.mid", file=sys.stderr)
        return 2

    tempo = 600000  # microseconds per quarter note: 100 bpm
    conductor = [
        (0, meta_name("Sample game theme")),
        (0, b"\xff\x51\x03" + tempo.to_bytes(3, "big")),
        (0, b"\xff\x58\x04\x04\x02\x18\x08"),  # 4/4
    ]

    # C major: C D E F G A B = 60 62 64 65 67 69 71
    melody = [
        (0, 1, 67, 96), (1, 0.5, 69, 90), (1.5, 0.5, 71, 90), (2, 1, 72, 100), (3, 1, 67, 88),
        (4, 1.5, 69, 96), (5.5, 0.5, 67, 84), (6, 1, 65, 90), (7, 1, 64, 88),
        (8, 1, 65, 96), (9, 0.5, 67, 90), (9.5, 0.5, 69, 90), (10, 1, 71, 100), (11, 1, 67, 88),
        (12, 1, 72, 104), (13, 1, 71, 92), (14, 2, 72, 100),
    ]
    bass = []
    for bar, root in enumerate([48, 45, 41, 43]):
        for beat in range(4):
            key = root if beat % 2 == 0 else root + 7
            bass.append((bar * 4 + beat, 1, key, 92))
    bass[-1] = (15, 1, 36, 96)
    drums = []
    for beat in range(16):
        drums.append((beat, 0.5, 36 if beat % 2 == 0 else 38, 100))  # kick, snare
        drums.append((beat + 0.5, 0.25, 42, 70))  # closed hat

    data = b"MThd" + struct.pack(">IHHH", 6, 1, 4, PPQ)
    data += track(conductor)
    data += track(notes(0, 73, "Lead", melody))  # flute
    data += track(notes(1, 33, "Bass", bass))  # fingered bass
    data += track(notes(9, 0, "Drums", drums))
    with open(sys.argv[1], "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
