#!/usr/bin/env python3
"""Makes the bundle's short sounds as WAV files beside this script: "glass.wav", the chime
the shake screen plays, is two bell partials with a fast decay (0.25 s, 16-bit mono).
Deterministic: the same script always writes the same bytes.

    python3 iphone/Resources/sounds.py
"""
import math
import os
import struct
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 22050


def chime(path, seconds=0.25):
    partials = ((1568.0, 0.6), (2349.3, 0.3), (3136.0, 0.1))  # G6, D7, G7
    n = int(RATE * seconds)
    frames = bytearray()
    for i in range(n):
        t = i / RATE
        attack = min(1.0, i / (RATE * 0.004))  # a few ms, so the start does not click
        env = attack * math.exp(-t * 18)
        v = sum(a * math.sin(2 * math.pi * f * t) for f, a in partials) * env
        frames += struct.pack("<h", int(round(max(-1.0, min(1.0, v)) * 0.7 * 32767)))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


if __name__ == "__main__":
    chime(os.path.join(HERE, "glass.wav"))
