"""Question sets: eight distinct questions per exercise, three easy, three middle, two hard."""

import re
from fractions import Fraction as F

from material import (CELLS, KEYS, SING_HIGH, SING_LOW, Event, chord_on, chord_text, melody, random, rhythm,
                      rhythm_key, score, spelled, triad, within_octave, write_events)
from music import beat_length, meter_length, tonic_octave

DIFFICULTIES = [1, 1, 1, 2, 2, 2, 3, 3]


def cells_of(names):
    return [c for n in names for c in CELLS[n]]


COURSE_QUESTIONS = set()


def without_tempo(text):
    return re.sub(r"\\bpm<\d+>\s*", "", text) if isinstance(text, str) else text


def unique(make, rng, count=8, key=lambda q: (without_tempo(q["question"]), without_tempo(q.get("answer")))):
    """count questions from make(index, rng), none repeating another anywhere in the course."""
    out, seen = [], COURSE_QUESTIONS
    for i in range(count):
        for _ in range(300):
            try:
                q = make(i, rng)
            except RuntimeError:
                continue  # the drawn rhythm and line do not fit together: draw again
            k = key(q)
            if k not in seen:
                seen.add(k)
                out.append(q)
                break
        else:
            raise RuntimeError(f"cannot make a distinct question {i} with {make}")
    return out


def answer_for(i, n):
    """Answers spread over the choices, every difficulty seeing several."""
    return (i + i // n) % n


def imitation(question, answer, tags):
    return {"_type": "Imitation", "_tags": tags, "question": question, "answer": answer}


def choice(question, answer, tags, choices=None):
    q = {"_type": "Choice", "_tags": tags, "question": question, "answer": answer}
    if choices is not None:
        q["choices"] = choices
    return q


# ---- rhythm -----------------------------------------------------------------------------------

def beat_answer(meters, bpm):
    """x on every beat of every measure."""
    events = []
    for meter in meters:
        beat = beat_length(meter)
        events += [Event(beat) for _ in range(int(meter_length(meter) / beat))]
    return score(write_events(events, None, meters, percussive=True), meters[0], bpm, percussive=True)


def rest_score(meters, bpm):
    """Silence as long as the rhythm: what a reading exercise plays before the student's turn."""
    # a rest a beat, so the silence uses only what the exercise's grade has taught
    texts = []
    for m in meters:
        beat = beat_length(m)
        rest = {F(1, 4): "_/4", F(3, 8): "_/4.", F(1, 8): "_/8"}[beat]
        texts.append(" ".join([rest] * int(meter_length(m) / beat)))
    return score(join_measures(meters, texts), meters[0], bpm)


def join_measures(meters, texts):
    out = []
    for i, (m, t) in enumerate(zip(meters, texts)):
        if i:
            out.append("|")
            if m != meters[i - 1]:
                out.append(f'\\meter<"{m}">')
        out.append(t)
    return " ".join(out)


def pitched_line(events, key, rng, degrees, intervals):
    count = sum(1 for e in events if not e.rest)
    # a tied continuation repeats its note
    notes = melody(key, count, rng, degrees, intervals, low=SING_LOW - 5, high=SING_HIGH + 4)
    out, k = [], 0
    previous_tied = None
    for e in events:
        if e.rest:
            continue
        if previous_tied is not None:
            out.append(previous_tied)
        else:
            out.append(notes[k])
        k += 1
        previous_tied = out[-1] if e.tie else None
    return out


class RhythmPlan:
    """What a grade's rhythm questions may use, by difficulty."""

    def __init__(self, meters, cells, must=None, bpm=(72, 80, 88), measures=(2, 2, 4), ties=False, key=None,
                 degrees=(1, 2, 3, 4, 5), intervals=(1,), changing=None):
        self.meters, self.cells, self.must = meters, cells, must or {}
        self.bpm, self.measures, self.ties, self.key = bpm, measures, ties, key
        self.degrees, self.intervals, self.changing = degrees, intervals, changing

    def make(self, i, rng, pitched):
        d = DIFFICULTIES[i]
        meter = rng.choice(self.meters[d - 1] if isinstance(self.meters[0], list) else self.meters)
        count = self.measures[d - 1]
        meters = [meter] * count
        if self.changing and d > 1:
            meters = [rng.choice(self.changing) for _ in range(count)]
            if len(set(meters)) < 2:
                meters[-1] = next(m for m in self.changing if m != meters[0])
        cells = cells_of(self.cells[d - 1])
        if all(m.endswith("/4") for m in meters) and not any(c in cells for c in CELLS["pulse"]):
            # compound cells do not fill simple measures: simple ones take their place
            cells = cells_of(["pulse", "eighths"])
        must = self.must.get(d, ())
        fits = [c for c in must if all(cell_fits(c, m) for m in meters)]
        events = rhythm(meters, cells, rng, must=fits[:1] if fits else (),
                        tie_between=self.ties and d > 1 and count > 1)
        bpm = self.bpm[d - 1]
        if pitched:
            key = KEYS[rng.choice(self.key)] if isinstance(self.key, list) else KEYS[self.key]
            notes = pitched_line(events, key, rng, list(self.degrees), list(self.intervals))
            q = score(write_events(events, notes, meters), meters[0], bpm, key)
        else:
            key = None
            q = score(write_events(events, None, meters, percussive=True), meters[0], bpm, percussive=True)
        return d, meters, events, bpm, q


def cell_fits(cell, meter):
    from material import cell_length
    return cell_length(cell) <= meter_length(meter)


def rhythm_exercise(kind, plan, seed, pitched):
    rng = random.Random(seed)

    def make(i, rng):
        d, meters, events, bpm, q = plan.make(i, rng, pitched)
        answer_rhythm = score(write_events(events, None, meters, percussive=True), meters[0], bpm, percussive=True)
        tag = "-".join(sorted(set(meters)))
        if kind == "beat":
            return imitation(q, beat_answer(meters, bpm), "beat, " + tag)
        if kind == "sight":
            return imitation(rest_score(meters, bpm), answer_rhythm, "sight, " + tag)
        return imitation(q, answer_rhythm, kind + ", " + tag)

    return unique(make, rng)


def meter_exercise(plan, seed, choices):
    rng = random.Random(seed)

    def make(i, rng):
        d, meters, events, bpm, q = plan.make(i, rng, pitched=plan.key is not None)
        q = q.replace(f"\\bpm<{bpm}>", f'\\bpm<{bpm}> \\metronome<"accented">')
        return choice(q, choices.index(meters[0]), meters[0])

    return unique(make, rng)


# ---- melody -----------------------------------------------------------------------------------

def sung_melody(key, count, rng, degrees, intervals, form="natural", start=1, end=1):
    for _ in range(200):
        octave = tonic_octave(key) + rng.choice([0, 1])
        try:
            notes = melody(key, count, rng, degrees, intervals, form, start, end, SING_LOW, SING_HIGH, octave)
        except RuntimeError:
            continue
        if within_octave(notes):
            return notes
    raise RuntimeError(f"no singable melody in {key.name}")


def melody_rhythm(rng, meter, measures, cells, last_long=True):
    return rhythm([meter] * measures, cells_of(cells), rng, end_long=last_long)


# The shortest note a sung or played answer may hold, in seconds. The pitch detector reports a pitch every
# 1024 samples (23 ms at 44100 Hz) and a note wins its vote with 8 of them (186 ms); a repeated note needs
# an onset and 6 more after it. Shorter notes are lost or merged, and every later note is graded out of place.
SHORTEST_MIC_NOTE = 0.2


def mic_bpm(events, bpm):
    """bpm, or the fastest quarter-note tempo below it at which every note of events lasts long enough."""
    shortest = min(e.duration for e in events if not e.rest)
    return min(bpm, int(60 * shortest * 4 / SHORTEST_MIC_NOTE))


def singing_exercise(plan, seed, sight=False):
    """plan: per difficulty (keys, meter, measures, cells, degrees, intervals, form, bpm).
    The tempo is lowered for a melody whose shortest note would be too short to be heard (mic_bpm)."""
    rng = random.Random(seed)

    def make(i, rng):
        d = DIFFICULTIES[i]
        p = plan[d - 1]
        key = KEYS[rng.choice(p["keys"])]
        meter = rng.choice(p.get("meters", ["4/4"]))
        events = melody_rhythm(rng, meter, p["measures"], p["cells"])
        count = sum(1 for e in events if not e.rest)
        if count < p.get("min_notes", 3 + p["measures"]):
            raise RuntimeError("too few notes to sing")
        starts = p.get("starts", [1, 3, 5])
        notes = sung_melody(key, count, rng, p["degrees"], p["intervals"], p.get("form", "natural"),
                            start=rng.choice([s for s in starts if s in p["degrees"]]), end=p.get("end", 1))
        meters = [meter] * p["measures"]
        bpm = mic_bpm(events, p["bpm"])
        answer = score(write_events(events, notes, meters), meter, bpm, key)
        if sight:
            return imitation(cue_score(key, meters, bpm, notes[-1]), answer, "sight, " + key.name.lower())
        return imitation(answer, answer, p.get("tag", "melody") + ", " + key.name.lower())

    return unique(make, rng)


def cue_score(key, meters, bpm, tonic):
    """The key's tonic (where the melody ends) for the first measure, then silence as long as the melody."""
    first = meter_length(meters[0])
    written = {F(1): "/1", F(3, 4): "/2.", F(1, 2): "/2", F(3, 8): "/4."}[first]
    rests = [{F(1): "_/1", F(3, 4): "_/2.", F(1, 2): "_/2", F(3, 8): "_/4."}[meter_length(m)] for m in meters[1:]]
    return score(join_measures(meters, [tonic.text() + written] + rests), meters[0], bpm, key)


def fixed_line_exercise(lines, seed, tag_of):
    """Singing or playing questions from explicit (key, meter, bpm, events, notes, tags) lines."""
    out = []
    for key, meters, bpm, events, notes, tags in lines:
        text = score(write_events(events, notes, meters), meters[0], bpm, key)
        out.append(imitation(text, text, tags))
    return out


def two_note_choice(seed, make_pair, labels, tag):
    rng = random.Random(seed)

    def make(i, rng):
        d = DIFFICULTIES[i]
        for _ in range(100):
            q, answer = make_pair(d, rng)
            if answer == answer_for(i, len(labels)):
                return choice(q, answer, labels[answer] if tag is None else tag)
        raise RuntimeError("no question with that answer")

    return unique(make, rng)


def whole_notes(notes, key, bpm=72, meter="4/4", value="/2"):
    body = " ".join(n.text() + value for n in notes)
    return score(body, meter, bpm, key)


# ---- harmony ----------------------------------------------------------------------------------

def chord_score(chords, key, bpm=72, value="/2", meter="4/4"):
    each = F(1, int(value.strip("/.")))
    tokens = [chord_text(c, each) if len(c) > 1 else c[0].text() + value for c in chords]
    values = [value] * len(tokens)
    rest = (1 - len(tokens) * each % 1) % 1
    while rest > 0:
        r = max(x for x in (F(1, 2), F(1, 4)) if x <= rest)
        tokens.append("_/" + str(r.denominator))
        values.append("/" + str(r.denominator))
        rest -= r
    return score(bar_lines(tokens, values), meter, bpm, key)


def closest_voicing(previous, tones_pc_notes, bass, start=64):
    """Upper voices: the close-position inversion of the chord nearest the previous upper voices."""
    best = None
    for inv in range(len(tones_pc_notes)):
        cand = tones_pc_notes[inv:] + [type(n)(n.letter, n.alter, n.octave + 1) for n in tones_pc_notes[:inv]]
        for shift in (-1, 0, 1):
            c = [type(n)(n.letter, n.alter, n.octave + shift) for n in cand]
            if c[0].midi < 60 or c[-1].midi > 79:
                continue
            cost = sum(abs(a.midi - b.midi) for a, b in zip(c, previous)) if previous else abs(c[0].midi - start)
            if best is None or cost < best[0]:
                best = (cost, c)
    return best[1]


def progression(key, degrees, sevenths=(), secondary=(), start=64):
    """Block chords with the root in the bass and close upper voices moving smoothly.
    degrees: scale degrees; sevenths: indices that carry a seventh; secondary: indices of V/V."""
    chords = []
    previous = None
    form = "harmonic" if key.minor else "natural"
    for i, deg in enumerate(degrees):
        if i in secondary:
            root = key.degree(2, 0, form)
            tones = chord_on(root, "dominant seventh" if i in sevenths else "major triad")
        else:
            tones = triad(key, deg, 0, form, seventh=i in sevenths)
        bass_note = tones[0]
        bass = type(bass_note)(bass_note.letter, bass_note.alter, 0 if "cdefgab".index(
            "cdefgab"[bass_note.letter]) <= 4 else -1)
        shift = 1 - tones[0].octave
        stacked = [type(n)(n.letter, n.alter, n.octave + shift) for n in tones]
        upper = closest_voicing(previous, stacked, bass, start)
        previous = upper
        chords.append([bass] + upper)
    return chords


LENGTHS = {"/1": F(1), "/2.": F(3, 4), "/2": F(1, 2), "/4.": F(3, 8), "/4": F(1, 4), "/8": F(1, 8)}


def bar_lines(tokens, values, measure=F(1)):
    """Tokens with a bar line before each that starts a new measure."""
    out, pos = [], F(0)
    for t, v in zip(tokens, values):
        if pos and pos % measure == 0:
            out.append("|")
        out.append(t)
        pos += LENGTHS[v]
    return " ".join(out)


def fill_values(n, rng, choices=("/4", "/4", "/2"), dotted=False):
    """Values for n notes in 4/4: the last one lasts to the end of its measure."""
    for _ in range(100):
        values = [rng.choice(choices) for _ in range(n - 1)]
        pos = sum(LENGTHS[v] for v in values)
        # a half note never straddles the middle of the bar
        at, ok = F(0), True
        for v in values:
            if v == "/2" and at % F(1, 2) != 0:
                ok = False
            at += LENGTHS[v]
        if not ok:
            continue
        remainder = (1 - pos % 1) % 1 or F(1)
        last = {F(1, 4): "/4", F(1, 2): "/2", F(3, 4): "/2." if dotted else None, F(1): "/1"}.get(remainder)
        if last:
            return values + [last]
    raise RuntimeError("no values")
