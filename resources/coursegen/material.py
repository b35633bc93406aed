"""Generators of question material: rhythms, melodies, chords, each bounded by what has been taught."""

import random
from fractions import Fraction as F

from music import KEYS, Event, Key, Note, beat_length, chord_text, meter_length, score, tonic_octave, write_events  # noqa: F401

# Rhythm cells: lists of tokens; "4" a quarter, "4." dotted, "r4" a rest, "12" a triplet eighth.
CELLS = {
    "pulse": ["4", "2", "1"],
    "eighths": ["8 8"],
    "quarter rest": ["r4"],
    "dotted half": ["2."],
    "long rests": ["r2", "r1"],
    "dotted quarter": ["4. 8"],
    "eighth rest": ["r8 8", "8 r8"],
    "sixteenths": ["16 16 16 16", "8 16 16", "16 16 8"],
    "syncopation": ["8 4 8"],
    "compound": ["4.", "4 8", "8 8 8", "2."],
    "compound rest": ["4 r8", "r8 8 8", "r4."],
    "triplets": ["12 12 12"],
    "dotted eighth": ["8. 16"],
}


def cell_events(cell):
    events = []
    for tok in cell.split():
        rest = tok.startswith("r")
        tok = tok.lstrip("r")
        dots = tok.count(".")
        base = F(1, int(tok.rstrip(".")))
        d = base * (2 - F(1, 2 ** dots)) if dots else base
        events.append(Event(d, rest=rest))
    return events


def cell_length(cell):
    return sum(e.duration for e in cell_events(cell))


def fill_measure(length, cells, rng, beat, must=None, last=False):
    """Cells that fill one measure exactly, each cell starting on a beat unless it fits in the
    remaining part of one. must: a cell that has to appear."""
    for _ in range(400):
        out = []
        pos = F(0)
        pool = list(cells)
        forced = must
        ok = True
        while pos < length:
            choices = [c for c in pool if pos + cell_length(c) <= length
                       and (cell_length(c) % beat == 0 and pos % beat == 0 or cell_length(c) < beat
                            or pos % beat == 0)
                       # in 4/4 a half note starts on beat 1 or 3
                       and not (length == 1 and cell_length(c) == F(1, 2) and pos % F(1, 2) != 0)]
            if forced and pos + cell_length(forced) <= length and rng.random() < 0.5 and pos % beat == 0:
                c = forced
                forced = None
            elif not choices:
                ok = False
                break
            else:
                c = rng.choice(choices)
            out.append(c)
            pos += cell_length(c)
        if ok and pos == length and forced is None:
            if sum(1 for c in out if "r" in c) > 1:
                continue  # one silence a measure at most
            events = [e for c in out for e in cell_events(c)]
            if last and events[-1].rest:
                continue
            if events[0].rest and events[-1].rest:
                continue
            return events
    raise RuntimeError(f"cannot fill {length} with {cells} must={must}")


def rhythm(meters, cells, rng, must=(), tie_between=False, end_long=True):
    """Events of several measures. must: cells that appear at least once somewhere.
    tie_between: one note tied over a bar line."""
    for _ in range(200):
        events = []
        musts = list(must)
        rng.shuffle(musts)
        measures = []
        for i, meter in enumerate(meters):
            length = meter_length(meter)
            beat = beat_length(meter)
            forced = musts.pop() if musts and cell_length(musts[-1]) <= length else None
            last = i == len(meters) - 1
            if last and end_long:
                longest = max((c for c in cells if not c.startswith("r") and " " not in c
                               and cell_length(c) <= length), key=cell_length, default=None)
                if longest and forced is None and rng.random() < 0.7:
                    rest = length - cell_length(longest)
                    head = fill_measure(rest, cells, rng, beat) if rest > 0 else []
                    measures.append(head + cell_events(longest))
                    continue
            measures.append(fill_measure(length, cells, rng, beat, forced, last))
        if musts:
            continue
        if tie_between and len(measures) > 1:
            # only a note that starts on a beat and lasts one is tied on, so the tie never syncopates
            spots = [i for i in range(len(measures) - 1)
                     if not measures[i][-1].rest and not measures[i + 1][0].rest
                     and measures[i][-1].duration >= beat_length(meters[i])
                     and (meter_length(meters[i]) - measures[i][-1].duration) % beat_length(meters[i]) == 0]
            if not spots:
                continue
            i = rng.choice(spots)
            measures[i][-1].tie = True
        for m in measures:
            events.extend(m)
        if all(e.rest for e in events):
            continue
        return events
    raise RuntimeError("no rhythm")


def rhythm_key(events):
    return tuple((e.duration, e.rest, e.tie) for e in events)


def melody(key, count, rng, degrees, intervals, form="natural", start=1, end=1, low=None, high=None, octave=None):
    """Scale degrees for count notes: a walk over the allowed degrees whose moves are the allowed
    diatonic sizes (1 a second, 2 a third...), starting and ending where asked."""
    for _ in range(2000):
        seq = [start]
        for i in range(count - 1):
            options = [d for d in degrees if abs(d - seq[-1]) in intervals]
            if rng.random() < 0.15 or i == count - 2 and seq[-1] == end:
                options.append(seq[-1])  # a repeated note now and then
            if i == count - 2:
                options = [d for d in options if d == end]
            if not options:
                break
            seq.append(rng.choice(options))
        if len(seq) != count:
            continue
        moves = {abs(b - a) for a, b in zip(seq, seq[1:])}
        if not moves & (set(intervals) - {1}) and len(intervals) > 1 and count > 3:
            continue
        o = tonic_octave(key) if octave is None else octave
        if form == "melodic":
            # raised sixth and seventh on the way up, natural on the way down
            notes = [key.degree(d, o, "melodic" if k + 1 < len(seq) and seq[k + 1] > d else
                                "harmonic" if k + 1 < len(seq) and d % 7 == 0 and seq[k + 1] % 7 == 1 else
                                "natural") for k, d in enumerate(seq)]
        else:
            notes = [key.degree(d, o, form) for d in seq]
        if low is not None and min(n.midi for n in notes) < low:
            continue
        if high is not None and max(n.midi for n in notes) > high:
            continue
        return notes
    raise RuntimeError(f"no melody in {key.name} over {degrees} by {intervals}")


SING_LOW, SING_HIGH = 60, 76  # C4 to E5


def within_octave(notes):
    return max(n.midi for n in notes) - min(n.midi for n in notes) <= 12


def triad(key, degree, octave, form="harmonic", seventh=False, inversion=0):
    """Chord on a scale degree, stacked in thirds, in the given inversion (lowest tone first)."""
    tones = [key.degree(degree + 2 * k, octave, form) for k in range(4 if seventh else 3)]
    for _ in range(inversion):
        t = tones.pop(0)
        tones.append(Note(t.letter, t.alter, t.octave + 1))
    return tones


def chord_on(root, quality, inversion=0):
    """A chord from a spelled root and a quality name, in an inversion."""
    shapes = {
        "major triad": [(2, 4), (4, 7)], "minor triad": [(2, 3), (4, 7)],
        "diminished triad": [(2, 3), (4, 6)], "augmented triad": [(2, 4), (4, 8)],
        "dominant seventh": [(2, 4), (4, 7), (6, 10)], "major seventh": [(2, 4), (4, 7), (6, 11)],
        "minor seventh": [(2, 3), (4, 7), (6, 10)], "half-diminished seventh": [(2, 3), (4, 6), (6, 10)],
        "diminished seventh": [(2, 3), (4, 6), (6, 9)],
    }
    tones = [root]
    for steps, semis in shapes[quality]:
        s = root.step + steps
        letter, octave = s % 7, s // 7
        n = Note(letter, 0, octave)
        n.alter = root.midi + semis - n.midi
        tones.append(n)
    for _ in range(inversion):
        t = tones.pop(0)
        tones.append(Note(t.letter, t.alter, t.octave + 1))
    return tones


def spelled(letter, alter, octave):
    return Note("cdefgab".index(letter), alter, octave)


__all__ = ["CELLS", "rhythm", "rhythm_key", "melody", "triad", "chord_on", "spelled", "within_octave",
           "SING_LOW", "SING_HIGH", "KEYS", "Key", "Note", "Event", "score", "write_events", "chord_text",
           "random"]
