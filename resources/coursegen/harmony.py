"""Harmony questions: chords, inversions, cadences and progressions heard as block chords."""

from fractions import Fraction as F

from exercises import DIFFICULTIES, answer_for, bar_lines, choice, chord_score, fill_values, imitation, progression, unique
from material import KEYS, chord_on, random
from music import Note, score, tonic_octave

# Where each chord quality stands in a key: (mode, scale degree, form of the minor).
PLACES = {
    "major triad": [("major", 1), ("major", 4), ("major", 5)],
    "minor triad": [("major", 2), ("major", 3), ("major", 6)],
    "diminished triad": [("major", 7)],
    "augmented triad": [("minor", 3)],
    "dominant seventh": [("major", 5), ("minor", 5)],
    "major seventh": [("major", 1), ("major", 4)],
    "minor seventh": [("major", 2), ("major", 6)],
    "half-diminished seventh": [("major", 7)],
    "diminished seventh": [("minor", 7)],
}


def placed_chord(rng, quality, keys):
    """A chord of the quality inside one of the keys, so every note belongs to the key."""
    places = PLACES[quality]
    candidates = [(k, deg) for k in keys for mode, deg in places if KEYS[k].minor == (mode == "minor")]
    key_name, degree = rng.choice(candidates)
    key = KEYS[key_name]
    root = key.degree(degree, tonic_octave(key), "harmonic" if key.minor else "natural")
    return key, root


def fit(tones, low=53, high=79):
    while max(t.midi for t in tones) > high:
        tones = [Note(t.letter, t.alter, t.octave - 1) for t in tones]
    while min(t.midi for t in tones) < low:
        tones = [Note(t.letter, t.alter, t.octave + 1) for t in tones]
    return tones


def quality_exercise(seed, qualities, labels, keys, inversions=(0,)):
    """Which chord is it? qualities: per answer the chord quality (None: a single note)."""
    rng = random.Random(seed)

    def make(i, rng):
        d = DIFFICULTIES[i]
        answer = answer_for(i, len(qualities))
        kk = keys[d - 1]
        if qualities[answer] is None:
            key = KEYS[rng.choice(kk)]
            note = key.degree(rng.randrange(1, 8), tonic_octave(key))
            return choice(score(note.text() + "/1", "4/4", 72, key), answer, labels[answer])
        key, root = placed_chord(rng, qualities[answer], kk)
        inv = rng.choice(inversions) if d > 1 else 0
        tones = fit(chord_on(root, qualities[answer], inv))
        body = "{ " + ", ".join(t.text() + "/1" for t in tones) + " }"
        if d == 3:
            # the chord broken upwards first, then together
            values = ["/4"] * (len(tones) - 1) + [{3: "/2", 4: "/4"}[len(tones)]]
            body = " ".join(t.text() + v for t, v in zip(tones, values)) + " | " + body
        return choice(score(body, "4/4", 72, key), answer, labels[answer])

    return unique(make, rng)


def inversion_exercise(seed, qualities, labels, keys):
    rng = random.Random(seed)

    def make(i, rng):
        d = DIFFICULTIES[i]
        answer = answer_for(i, len(labels))
        quality = rng.choice(qualities)
        key, root = placed_chord(rng, quality, keys[d - 1])
        tones = fit(chord_on(root, quality, answer))
        body = "{ " + ", ".join(t.text() + "/1" for t in tones) + " }"
        if d == 1:
            # the bass alone first: listen for it
            body = tones[0].text() + "/1 | " + body
        return choice(score(body, "4/4", 66, key), answer, labels[answer])

    return unique(make, rng)


def function_exercise(seed, keys, degrees, labels):
    """The tonic chord, then another: which is it? degrees: scale degree per answer."""
    rng = random.Random(seed)

    def make(i, rng):
        d = DIFFICULTIES[i]
        key = KEYS[rng.choice(keys[d - 1])]
        answer = answer_for(i, len(labels))
        shape = rng.choice([[1, "x"], [1, "x", 1], [1, 1, "x"], [1, "x", "x"]])
        chords = progression(key, [degrees[answer] if s == "x" else s for s in shape],
                             start=rng.choice([60, 64, 67]))
        value = rng.choice(["/2", "/4"]) if len(shape) == 3 else "/2"
        body_value = value if len(shape) == 2 or value == "/2" else value
        text = chord_score(chords + ([chords[-1]] if len(shape) == 3 and value == "/4" else []), key,
                           value=body_value, bpm=[60, 66, 72][d - 1])
        return choice(text, answer, labels[answer])

    return unique(make, rng)


def cadence_exercise(seed, keys, cadences, labels, dominant_seventh=False):
    """A short phrase closing with a cadence. cadences: per answer the closing degrees."""
    rng = random.Random(seed)
    openings = [[1], [1, 4], [1, 6], [1, 4, 1], [1, 6, 4]]

    def make(i, rng):
        d = DIFFICULTIES[i]
        key = KEYS[rng.choice(keys[d - 1])]
        answer = answer_for(i, len(labels))
        ending = cadences[answer]
        opening = rng.choice(openings[: 2 + d])
        degrees = opening + ending
        # the dominant before a tonic or submediant may carry its seventh once that is taught
        sevenths = {len(degrees) - 2} if dominant_seventh and d > 1 and ending[:1] == [5] and len(ending) > 1 \
            else set()
        chords = progression(key, degrees, sevenths=sevenths, start=rng.choice([60, 64, 67]))
        return choice(chord_score(chords, key), answer, labels[answer])

    return unique(make, rng)


def progression_exercise(seed, keys, progressions, labels, sevenths=None, secondary=None):
    rng = random.Random(seed)

    def make(i, rng):
        d = DIFFICULTIES[i]
        answer = answer_for(i, len(labels))
        key = KEYS[rng.choice(keys[d - 1])]
        if (key.minor) != labels[answer].startswith("i "):
            key = KEYS[rng.choice([k for k in sum(keys, []) if KEYS[k].minor == labels[answer].startswith("i ")])]
        chords = progression(key, progressions[answer], sevenths=(sevenths or {}).get(answer, ()),
                             secondary=(secondary or {}).get(answer, ()), start=rng.choice([60, 64, 67]))
        bpm = [60, 72, 84][d - 1]
        return choice(chord_score(chords, key, bpm=bpm), answer, labels[answer])

    return unique(make, rng)


def arpeggio_exercise(seed, plan):
    """Sing a broken chord. plan per difficulty: keys, chords as (degree, quality or None), patterns."""
    rng = random.Random(seed)

    def make(i, rng):
        d = DIFFICULTIES[i]
        p = plan[d - 1]
        key = KEYS[rng.choice(p["keys"])]
        degree, quality = rng.choice(p["chords"])
        root = key.degree(degree, tonic_octave(key), "harmonic" if key.minor else "natural")
        tones = chord_on(root, quality) if quality else None
        if tones is None:
            raise RuntimeError("no chord")
        pattern = rng.choice(p["patterns"])
        notes = []
        for k in pattern:
            t = tones[k % len(tones)]
            notes.append(Note(t.letter, t.alter, t.octave + k // len(tones)))
        if min(n.midi for n in notes) < 60:
            notes = [Note(n.letter, n.alter, n.octave + 1) for n in notes]
        if max(n.midi for n in notes) > 76 or max(n.midi for n in notes) - min(n.midi for n in notes) > 12:
            raise RuntimeError("out of range")
        dotted = p.get("dotted", False)
        values = fill_values(len(notes), rng, dotted=dotted) if d > 1 or rng.random() < 0.5 \
            else fill_values(len(notes), rng, ["/4"], dotted=dotted)
        body = bar_lines([n.text() + v for n, v in zip(notes, values)], values)
        text = score(body, p.get("meter", "4/4"), p["bpm"], key)
        return imitation(text, text, (quality or "chord") + ", " + key.name.lower())

    return unique(make, rng)


