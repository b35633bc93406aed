"""The course: nine grades of rhythm, melody and harmony, each adding a little to the last."""

from exercises import (bar_lines, fill_values, RhythmPlan, meter_exercise, rhythm_exercise, singing_exercise, two_note_choice,
                       whole_notes, choice, unique, DIFFICULTIES, progression, chord_score, imitation)
from harmony import (arpeggio_exercise, cadence_exercise, function_exercise, inversion_exercise,
                     progression_exercise, quality_exercise)
from material import KEYS, Note, random, melody, write_events, rhythm, within_octave
from music import score, tonic_octave, KEYS as _K  # noqa: F401
import lessons

IMITATION_TAP = {"_type": "Imitation", "captureType": 1}
SING = {"_type": "Imitation", "captureType": 2, "captureMetronome": False, "playbackMetronome": False}
PLAY = {"_type": "Imitation", "captureType": 3}


def tap_template(playback, metronome, sight=False):
    t = dict(IMITATION_TAP)
    t["capturePlayback"] = playback
    t["captureMetronome"] = metronome
    if sight:
        t["playbackMetronome"] = True
    return t


def choice_template(prompt, choices):
    return {"_type": "Choice", "prompt": prompt, "choices": choices}


# ---- melody helpers ---------------------------------------------------------------------------

def pitch_comparison(seed, span, same=False):
    labels = ["higher", "lower"] + (["the same"] if same else [])

    def pair(d, rng):
        key = KEYS["C major"]
        first = Note(rng.randrange(7), 0, 1)
        answer = rng.randrange(len(labels))
        gaps = span[d - 1]
        gap = rng.choice(gaps)
        step = {0: gap, 1: -gap, 2: 0}[answer]
        s = first.step + step
        second = key.note_at_step(s)
        return whole_notes([first, second], key), answer

    return two_note_choice(seed, pair, labels, None), labels


def motion_recognition(seed):
    labels = ["by step", "by skip", "repeated notes"]
    rng0 = random.Random(seed)
    del rng0

    def pair(d, rng):
        key = KEYS[rng.choice(["C major", "G major"])]
        answer = rng.randrange(3)
        start = rng.choice([1, 2, 3])
        count = [3, 4, 5][d - 1]
        seq = [start]
        for _ in range(count - 1):
            if answer == 0:
                options = [seq[-1] + 1, seq[-1] - 1]
            elif answer == 1:
                options = [seq[-1] + 2, seq[-1] - 2]
            else:
                options = [seq[-1]]
            options = [o for o in options if 1 <= o <= 5]
            seq.append(rng.choice(options))
        notes = [key.degree(x, tonic_octave(key)) for x in seq]
        return whole_notes(notes, key, value="/4", bpm=[72, 84, 96][d - 1]), answer

    return two_note_choice(seed, pair, labels, None), labels


def modulation_recognition(seed):
    """Does the phrase stay in its key or move to the dominant key (its raised fourth degree)?"""
    labels = ["stays in the key", "moves to the dominant key"]

    def pair(d, rng):
        key = KEYS[rng.choice(["C major", "G major", "F major", "D major"][: 2 + d])]
        answer = rng.randrange(2)
        o = tonic_octave(key)
        if answer == 0:
            shapes = [[1, 2, 3, 4, 5, 4, 3, 2, 1], [5, 4, 3, 2, 3, 4, 2, 7, 1], [3, 4, 5, 6, 5, 4, 2, 7, 1],
                      [1, 3, 5, 4, 3, 2, 4, 7, 1]]
            degrees = rng.choice(shapes)
            notes = [key.degree(x, o) for x in degrees]
        else:
            shapes = [[1, 2, 3, 4, 5, 6, "#4", 5, 5], [3, 2, 1, 2, 3, "#4", 5, 6, 5], [5, 4, 3, 1, 2, "#4", 6, "#4", 5],
                      [1, 3, 2, 5, "#4", 3, "#4", 6, 5]]
            degrees = rng.choice(shapes)
            notes = []
            for x in degrees:
                if x == "#4":
                    n = key.degree(4, o)
                    notes.append(Note(n.letter, n.alter + 1, n.octave))
                else:
                    notes.append(key.degree(x, o))
        values = ["/4"] * (len(notes) - 1) + ["/2"]
        pad = {9: " _/4"}.get(len(notes), "")
        body = " ".join(n.text() + v for n, v in zip(notes, values)) + pad
        return score(body, "4/4", [80, 92, 104][d - 1], key), answer

    return two_note_choice(seed, pair, labels, None), labels


def interval_recognition(seed, sizes, names, keys, harmonic=False):
    """Which interval: sizes are diatonic steps (1 a second); answers name them."""

    def pair(d, rng):
        key = KEYS[rng.choice(keys[d - 1])]
        answer = rng.randrange(len(sizes))
        size = sizes[answer]
        low = key.degree(rng.randrange(1, 8), tonic_octave(key) - (1 if size > 7 else 0))
        high = key.note_at_step(low.step + size)
        if high.midi - low.midi == 6:  # skip the tritone: it is not among the answers
            raise RuntimeError("tritone")
        notes = [low, high] if rng.random() < 0.6 or harmonic else [high, low]
        if harmonic:
            body = "{ " + ", ".join(n.text() + "/1" for n in notes) + " }"
            if d == 1:
                body = " ".join(n.text() + "/2" for n in notes) + " | " + body
            return score(body, "4/4", 72, key), answer
        return whole_notes(notes, key), answer

    return two_note_choice(seed, pair, names, None), names


def scale_recognition(seed, forms, labels, major_keys, minor_keys):
    def pair(d, rng):
        answer = rng.randrange(len(forms))
        form = forms[answer]
        if form == "major":
            key = KEYS[rng.choice(major_keys)]
            f = "natural"
        else:
            key = KEYS[rng.choice(minor_keys)]
            f = form
        o = tonic_octave(key)
        up = [key.degree(x, o, f) for x in range(1, 9)]
        if form == "melodic":
            down = [key.degree(x, o, "natural") for x in range(7, 0, -1)]
        else:
            down = list(reversed(up[:-1]))
        notes = up + (down if d > 1 else [])
        value = "/8" if d == 3 else "/4"
        body = " ".join(n.text() + value for n in notes)
        body += {15: " _/8", 8: ""}.get(len(notes), "") if value == "/8" else {15: " _/4", 8: ""}.get(len(notes), "")
        return score(body, "4/4", [80, 88, 96][d - 1], key), answer

    return two_note_choice(seed, pair, labels, None), labels


def scale_singing(seed, plan):
    """Sing a run of the scale: up from the tonic or the fifth, down to the tonic, or up and back."""
    rng = random.Random(seed)

    def make(i, rng):
        d = DIFFICULTIES[i]
        p = plan[d - 1]
        key = KEYS[rng.choice(p["keys"])]
        form = p.get("form", "natural")
        top = rng.choice(p["tops"])
        low = rng.choice([1, 1, 5 - 7]) if top == 8 else 1
        up = list(range(low, top + 1 if low == 1 else 2))
        shape = rng.choice(["up", "down", "both"] if d > 1 else ["up", "down"])
        degrees = up if shape == "up" else list(reversed(up)) if shape == "down" else up + list(reversed(up[:-1]))
        o = tonic_octave(key) + rng.choice([0, 1])
        notes = []
        for k, x in enumerate(degrees):
            rising = k + 1 < len(degrees) and degrees[k + 1] > x
            f = ("melodic" if rising else "natural") if form == "melodic" else form
            notes.append(key.degree(x, o, f))
        if min(n.midi for n in notes) < 60 or max(n.midi for n in notes) > 76 or not within_octave(notes):
            raise RuntimeError("out of range")
        values = fill_values(len(notes), rng, ["/4", "/4", "/2"] if d == 1 else ["/4", "/4", "/4", "/2"], dotted=True)
        body = bar_lines([n.text() + v for n, v in zip(notes, values)], values)
        text = score(body, "4/4", p["bpm"], key)
        return imitation(text, text, "scale, " + key.name.lower())

    return unique(make, rng)


def interval_singing(seed, plan):
    """Sing a pattern around an interval: tonic, the interval's note, back."""
    rng = random.Random(seed)

    def make(i, rng):
        d = DIFFICULTIES[i]
        p = plan[d - 1]
        key = KEYS[rng.choice(p["keys"])]
        o = tonic_octave(key)
        form = "harmonic" if key.minor and p.get("harmonic") else "natural"
        size = rng.choice(p["sizes"])
        start = rng.choice([1, 3, 5])
        a = key.degree(start, o, form)
        b = key.note_at_step(a.step + size)
        if b.midi - a.midi == 6:
            raise RuntimeError("tritone")
        shape = rng.choice(p["shapes"])
        notes = [{"a": a, "b": b}[c] for c in shape]
        notes = [Note(n.letter, n.alter, n.octave) for n in notes]
        if min(n.midi for n in notes) < 60:
            notes = [Note(n.letter, n.alter, n.octave + 1) for n in notes]
        if max(n.midi for n in notes) > 76 or max(n.midi for n in notes) - min(n.midi for n in notes) > 12:
            raise RuntimeError("out of range")
        values = ["/4"] * (len(notes) - 1) + [{2: "/2.", 3: "/2", 4: "/4", 5: "/2."}.get(len(notes), "/2")]
        if len(notes) == 5:
            values = ["/4", "/4", "/4", "/4", "/1"]
        body = bar_lines([n.text() + v for n, v in zip(notes, values)], values)
        text = score(body, "4/4", p["bpm"], key)
        return imitation(text, text, "interval, " + key.name.lower())

    return unique(make, rng)
