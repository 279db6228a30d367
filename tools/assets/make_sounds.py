#!/usr/bin/env python3
"""Synthesises every Tiledrift sound with sox.

Run from anywhere:  python3 tools/assets/make_sounds.py
Writes assets/sounds/*.ogg and assets/sounds.json.
"""
import json
import os
import shutil
import subprocess
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT_DIR = os.path.join(ROOT, "assets", "sounds")
RATE = 44100
PEAK_DB = -3  # headroom so Vorbis overshoot never clips

TMP = None
_counter = [0]


def tmpfile(tag="t"):
    _counter[0] += 1
    return os.path.join(TMP, "%s_%04d.wav" % (tag, _counter[0]))


def sox(*args):
    # -R: repeatable noise, so re-running gives the same sounds.
    subprocess.run(["sox", "-V1", "-R"] + [str(a) for a in args], check=True)


NOTE_INDEX = {"C": 0, "C#": 1, "D": 2, "D#": 3, "E": 4, "F": 5, "F#": 6, "G": 7,
              "G#": 8, "A": 9, "A#": 10, "B": 11}


def hz(name):
    """'A4' -> 440.0; also accepts numbers."""
    if isinstance(name, (int, float)):
        return float(name)
    pitch, octave = name[:-1], int(name[-1])
    semis = NOTE_INDEX[pitch] + 12 * (octave + 1) - 69
    return 440.0 * 2 ** (semis / 12.0)


def samples(seconds):
    return int(round(seconds * RATE))


def tone(n, voices, attack=0.005, release=None, fade_type="q", effects=()):
    """One synthesised event of exactly n samples.

    voices: list of (wave, freq, gain); freq may be 'A:B' for a sweep.
    The release fade always ends at the last sample so segments join without
    clicks and can be concatenated sample-exactly.
    """
    out = tmpfile("tone")
    synth = []
    remix = []
    for i, (wave, freq, gain) in enumerate(voices):
        if isinstance(freq, str) and ":" in freq:
            a, b = freq.split(":")
            f = "%g:%g" % (hz(a) if not a.replace(".", "").isdigit() else float(a),
                           hz(b) if not b.replace(".", "").isdigit() else float(b))
        else:
            f = "%g" % hz(freq)
        synth += [wave, f]
        remix.append("%dv%g" % (i + 1, gain))
    rel = n if release is None else min(n, samples(release))
    args = ["-r", RATE, "-c", len(voices), "-n", "-c", "1", "-b", "16", out,
            "synth", "%ds" % n] + synth + ["remix", ",".join(remix)]
    args += list(effects)
    args += ["fade", fade_type, "%ds" % max(1, samples(attack)), "%ds" % n, "%ds" % rel]
    sox(*args)
    return out


def noise(n, colour="pinknoise", attack=0.01, release=None, fade_type="q", effects=()):
    out = tmpfile("noise")
    rel = n if release is None else min(n, samples(release))
    sox("-r", RATE, "-c", 1, "-n", "-b", "16", out, "synth", "%ds" % n, colour,
        *effects, "fade", fade_type, "%ds" % max(1, samples(attack)), "%ds" % n, "%ds" % rel)
    return out


def silence(n):
    out = tmpfile("rest")
    sox("-r", RATE, "-c", 1, "-n", "-b", "16", out, "trim", "0", "%ds" % n)
    return out


def concat(parts):
    out = tmpfile("cat")
    sox(*parts, out)
    return out


def at(path, seconds):
    """Delays a part so several parts can be mixed as a timeline."""
    out = tmpfile("pad")
    sox(path, out, "pad", "%ds" % samples(seconds))
    return out


def room(reverberance, room_scale, length, tail):
    """Reverb with room to ring out, then trimmed to length with a soft tail
    fade, so the file never ends on a cut-off reverb sample."""
    return ["pad", "0", "0.5", "reverb", str(reverberance), "50", str(room_scale),
            "trim", "0", str(length), "fade", "q", "0", str(length), str(tail)]


def mix(parts, gains=None, effects=()):
    out = tmpfile("mix")
    if len(parts) == 1:
        sox(parts[0], out, *effects)
        return out
    args = ["-m"]
    for i, p in enumerate(parts):
        args += ["-v", gains[i] if gains else 1.0, p]
    sox(*args, out, *effects)
    return out


def finish(src, name, quality=5):
    """Normalises to PEAK_DB and encodes to mono OGG Vorbis."""
    dst = os.path.join(OUT_DIR, name)
    sox(src, "-C", quality, dst, "gain", "-n", PEAK_DB)
    return "sounds/" + name


# ---------------------------------------------------------------- effects

def bubble(freq, length=0.16):
    # A pluck for brightness plus an upward sine glide for the "bloop".
    n = samples(length)
    f = hz(freq)
    pluck = tone(n, [("pluck", f, 0.6)], attack=0.002, release=length * 0.9, fade_type="l")
    glide = tone(n, [("sine", "%g:%g" % (f * 0.7, f * 1.3), 0.8), ("sine", "%g:%g" % (f * 1.4, f * 2.6), 0.15)],
                 attack=0.004, release=length * 0.85, fade_type="q")
    return mix([pluck, glide], effects=["highpass", "300", "lowpass", "7000"])


def make_match(i, freq):
    return finish(bubble(freq), "match_%d.ogg" % i)


def clock_countdown():
    # Alternating tick / tock, two per second; each half-second segment
    # decays to silence, so the 5 s file loops without a seam.
    half = samples(0.5)

    def click(f):
        body = tone(samples(0.06), [("sine", f, 0.8), ("sine", f * 2.02, 0.25), ("square", f * 0.5, 0.08)],
                    attack=0.0008, fade_type="l", effects=["lowpass", "5000"])
        tap = noise(samples(0.015), "whitenoise", attack=0.0005, fade_type="l",
                    effects=["bandpass", str(f * 1.5), "1.5q", "vol", "0.5"])
        hit = mix([body, tap])
        return concat([hit, silence(half - samples(0.06))])

    tick, tock = click(2100), click(1400)
    cycle = concat([tick, tock])
    return finish(concat([cycle] * 5), "clock_countdown.ogg")


def lose():
    # A friendly "aww": three falling notes and a longer sagging last one.
    parts = []
    t = 0.0
    for note, length in (("E5", 0.15), ("C5", 0.15), ("A4", 0.15)):
        n = samples(length)
        parts.append(at(tone(n, [("triangle", note, 0.7), ("square", note, 0.12)], attack=0.01,
                             release=length * 0.5, effects=["lowpass", "2500"]), t))
        t += length
    last = tone(samples(0.35), [("triangle", "F4", 0.7), ("square", "F4", 0.12), ("sine", "F3", 0.3)],
                attack=0.01, release=0.25, effects=["lowpass", "2200", "bend", "0.08,-250,0.25"])
    parts.append(at(last, t))
    return finish(mix(parts, effects=room(25, 40, 0.8, 0.12)), "effects_lose.ogg")


def bell(freq, length):
    f = hz(freq)
    return tone(samples(length), [("sine", f, 0.7), ("sine", f * 2.0, 0.2), ("sine", f * 3.01, 0.08)],
                attack=0.003, fade_type="l")


def bonus_time():
    parts = [at(bell(n, 0.32), t) for n, t in (("C6", 0.0), ("E6", 0.07), ("G6", 0.14), ("C7", 0.21))]
    sweep = tone(samples(0.4), [("sine", "500:1600", 0.25)], attack=0.05, release=0.2)
    parts.append(sweep)
    return finish(mix(parts, effects=room(30, 50, 0.52, 0.1)), "effects_bonus_time.ogg")


def bonus_color():
    notes = ["E6", "G6", "B6", "D7", "E7", "G7"]
    parts = []
    for i, n in enumerate(notes):
        p = tone(samples(0.2), [("pluck", n, 0.6), ("sine", hz(n) * 2, 0.1)], attack=0.002, fade_type="l",
                 effects=["lowpass", "9000"])
        parts.append(at(p, i * 0.05))
    return finish(mix(parts, effects=room(40, 70, 0.52, 0.12)), "effects_bonus_color.ogg")


def match_negative():
    # Soft, low, dull: filtered square drop plus a sine thump; no highs to avoid harshness.
    n = samples(0.25)
    buzz = tone(n, [("square", "150:80", 0.35), ("sine", "120:55", 0.7)], attack=0.004, release=0.2,
                effects=["lowpass", "700", "lowpass", "900"])
    return finish(buzz, "effects_match_negative.ogg")


def highscore_star():
    parts = []
    for i, n in enumerate(["C6", "E6", "G6", "C7"]):
        parts.append(at(bell(n, 0.4), i * 0.07))
    # final shimmer: a soft chord plus a few high twinkles
    chord = tone(samples(0.5), [("sine", "C6", 0.4), ("sine", "E6", 0.3), ("sine", "G6", 0.3), ("sine", "C7", 0.2)],
                 attack=0.02, release=0.4)
    parts.append(at(chord, 0.28))
    for n, t in (("G7", 0.32), ("E7", 0.42), ("C8", 0.5), ("G7", 0.58)):
        parts.append(at(tone(samples(0.14), [("sine", n, 0.35), ("sine", hz(n) * 2, 0.05)], attack=0.003,
                             fade_type="l"), t))
    return finish(mix(parts, effects=room(45, 70, 0.8, 0.18)), "effects_highscore_star.ogg")


def swoosh(length, centre, cents, name, width="0.7q", colour="whitenoise"):
    # Band-passed noise whose band is bent up/down in pitch = moving air.
    # bend needs a short pre-roll before it outputs sound, so render extra
    # noise first and cut it off before shaping the envelope.
    pre = 0.1
    n = samples(length)
    out = tmpfile("swoosh")
    sox("-r", RATE, "-c", 1, "-n", "-b", "16", out, "synth", "%ds" % (n + samples(pre)), colour,
        "bandpass", str(centre), width, "bandpass", str(centre), width,
        "bend", "%g,%d,%g" % (pre, cents, length * 0.9), "highpass", "200",
        "trim", "%ds" % samples(pre), "%ds" % n,
        "fade", "h", "%ds" % samples(length * 0.45), "%ds" % n, "%ds" % samples(length * 0.55))
    return finish(out, name)


# ---------------------------------------------------------------- music

BPM = 100
BEAT = 60.0 / BPM  # 0.6 s -> every duration below is a whole number of samples
BARS = 8

CHORDS = [  # (bass root, pad voicing)
    ("C3", ["C4", "E4", "G4"]),
    ("A2", ["C4", "E4", "A4"]),
    ("F2", ["C4", "F4", "A4"]),
    ("G2", ["B3", "D4", "G4"]),
    ("C3", ["C4", "E4", "G4"]),
    ("A2", ["C4", "E4", "A4"]),
    ("F2", ["C4", "F4", "A4"]),
    ("G2", ["B3", "D4", "G4"]),
]

MELODY = [  # (note or None, beats); four beats per bar
    [("E5", 1), ("G5", 0.5), ("E5", 0.5), ("D5", 1), ("C5", 1)],
    [("C5", 1), ("E5", 0.5), ("A5", 0.5), ("G5", 1), ("E5", 1)],
    [("F5", 1), ("A5", 0.5), ("F5", 0.5), ("E5", 1), ("C5", 1)],
    [("D5", 1.5), ("B4", 0.5), ("G4", 1), (None, 1)],
    [("E5", 1), ("G5", 0.5), ("C6", 0.5), ("B5", 1), ("G5", 1)],
    [("A5", 1), ("G5", 0.5), ("E5", 0.5), ("C5", 1), ("E5", 1)],
    [("F5", 0.5), ("E5", 0.5), ("F5", 0.5), ("A5", 0.5), ("G5", 1), ("F5", 1)],
    [("E5", 1), ("D5", 1), ("B4", 1), (None, 1)],
]


def beats(b):
    return samples(b * BEAT)


def music_melody():
    parts = []
    for bar in MELODY:
        for note, b in bar:
            n = beats(b)
            if note is None:
                parts.append(silence(n))
            else:
                parts.append(tone(n, [("triangle", note, 0.7), ("sine", hz(note) * 2, 0.18)],
                                  attack=0.008, fade_type="l"))
    return concat(parts)


def music_arp():
    # Quiet eighth-note broken chords give the loop its gentle forward motion.
    parts = []
    for root, pad in CHORDS:
        order = [pad[0], pad[1], pad[2], pad[1]] * 2
        for note in order:
            parts.append(tone(beats(0.5), [("pluck", note, 0.5)], attack=0.002, fade_type="l"))
    return concat(parts)


def music_pad():
    parts = []
    for root, pad in CHORDS:
        voices = [("sine", n, 0.3) for n in pad] + [("triangle", pad[0], 0.12)]
        parts.append(tone(beats(4), voices, attack=0.25, release=0.35, effects=["lowpass", "1500"]))
    return concat(parts)


def music_bass():
    parts = []
    for root, pad in CHORDS:
        fifth = hz(root) * 1.5
        for f, b in ((hz(root), 1.5), (hz(root), 0.5), (fifth, 1.0), (hz(root), 1.0)):
            parts.append(tone(beats(b), [("sine", f, 0.8), ("triangle", f * 2, 0.25)],
                              attack=0.01, release=BEAT * b * 0.8, effects=["lowpass", "900"]))
    return concat(parts)


def music_drums():
    kick = concat([tone(samples(0.14), [("sine", "110:45", 0.9)], attack=0.002, fade_type="q"),
                   silence(beats(1) - samples(0.14))])
    shaker = concat([silence(beats(0.5)),
                     noise(samples(0.05), "whitenoise", attack=0.01, fade_type="l",
                           effects=["highpass", "6000", "vol", "0.5"]),
                     silence(beats(0.5) - samples(0.05))])
    clap = concat([noise(samples(0.09), "pinknoise", attack=0.002, fade_type="l",
                         effects=["bandpass", "1800", "1q", "vol", "0.6"]),
                   silence(beats(1) - samples(0.09))])
    quiet = silence(beats(1))
    kicks = concat([kick, quiet, kick, quiet] * BARS)
    claps = concat([quiet, clap, quiet, clap] * BARS)
    shakers = concat([shaker] * (4 * BARS))
    return mix([kicks, claps, shakers], gains=[1.0, 0.35, 0.3])


def music_loop():
    one = [music_melody(), music_arp(), music_pad(), music_bass(), music_drums()]
    # Render two passes and keep the second: the reverb tail of the first pass
    # then flows into the start, exactly as it will when the file loops.
    two = [concat([p, p]) for p in one]
    full = mix(two, gains=[1.0, 0.35, 0.55, 0.9, 0.8],
               effects=["reverb", "30", "50", "60", "equalizer", "3000", "1q", "-2", "lowpass", "9000"])
    length = beats(4 * BARS)
    loop = tmpfile("loop")
    sox(full, loop, "trim", "%ds" % length, "%ds" % length)
    return finish(loop, "music_loop.ogg", quality=3)


# ---------------------------------------------------------------- main

def main():
    global TMP
    os.makedirs(OUT_DIR, exist_ok=True)
    TMP = tempfile.mkdtemp(prefix="tiledrift_snd_")
    try:
        match = {"match_%d" % i: make_match(i, f) for i, f in ((1, "C6"), (2, "D6"), (3, "E6"))}
        effects = {
            "lose": lose(),
            "bonus_time": bonus_time(),
            "bonus_color": bonus_color(),
            "match_negative": match_negative(),
            "highscore star": highscore_star(),
            "swoosh_blue bar_closed": swoosh(0.35, 1600, -1500, "effects_swoosh_blue_bar_closed.ogg", width="1.6q"),
            "swoosh_blue bar_open": swoosh(0.35, 450, 1700, "effects_swoosh_blue_bar_open.ogg", width="1.6q"),
            "swoosh_interface & icons": swoosh(0.25, 2500, 800, "effects_swoosh_interface_icons.ogg",
                                               width="1.4q"),
        }
        manifest = {
            "buses": ["Music", "Effects"],
            "groups": {
                "clock countdown": {"bus": "Effects", "volume": 0.6, "pitch": 1.0, "loop": True,
                                    "variations": {"": clock_countdown()}},
                "match": {"bus": "Effects", "volume": 0.5, "pitch": 1.0, "variations": match},
                "Effects": {"bus": "Effects", "volume": 0.9, "pitch": 1.0, "variations": effects},
                "music": {"bus": "Music", "volume": 0.45, "pitch": 1.0, "loop": True,
                          "variations": {"loop": music_loop()}},
            },
        }
        with open(os.path.join(ROOT, "assets", "sounds.json"), "w") as f:
            json.dump(manifest, f, indent=2)
            f.write("\n")
    finally:
        shutil.rmtree(TMP)


if __name__ == "__main__":
    main()
