#!/usr/bin/env python3
"""Writes the program's short notification sounds as 16-bit mono PCM WAV files.

Run from anywhere: python3 resources/tools/make_sounds.py
"""
import math
import os
import struct
import wave

RATE = 22050
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "sounds")


def tone(notes, volume=0.45):
    """notes: (frequency in Hz, seconds) pairs played one after another."""
    samples = []
    for freq, seconds in notes:
        count = int(RATE * seconds)
        for i in range(count):
            t = i / RATE
            # A quick attack and an exponential decay keep the tone soft and click-free.
            attack = min(1.0, i / (RATE * 0.005))
            decay = math.exp(-4.0 * i / count)
            value = math.sin(2 * math.pi * freq * t) + 0.25 * math.sin(4 * math.pi * freq * t)
            samples.append(volume * attack * decay * value / 1.25)
    return samples


def write(name, samples):
    path = os.path.join(OUT, name)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(s * 32767)) for s in samples))


def main():
    os.makedirs(OUT, exist_ok=True)
    write("BACKUP.wav", tone([(659.25, 0.12), (880.0, 0.22)]))   # rising: saved
    write("RESTORE.wav", tone([(880.0, 0.12), (659.25, 0.22)]))  # falling: brought back
    write("DELETE.wav", tone([(392.0, 0.10), (261.63, 0.25)]))   # low: removed
    write("DING.wav", tone([(1318.5, 0.40)], volume=0.35))       # a single bell


if __name__ == "__main__":
    main()
