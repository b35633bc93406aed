"""Pitches, keys, rhythms and their text in the score dialect the course uses."""

from fractions import Fraction as F

LETTERS = "cdefgab"
NATURAL = [0, 2, 4, 5, 7, 9, 11]
SHARP_ORDER = "fcgdaeb"
FLAT_ORDER = "beadgcf"


class Note:
    """A spelled pitch: letter index (c=0), alteration in semitones, octave (1 holds middle C)."""

    def __init__(self, letter, alter, octave):
        self.letter, self.alter, self.octave = letter, alter, octave

    @property
    def midi(self):
        return 12 * (self.octave + 4) + NATURAL[self.letter] + self.alter

    @property
    def step(self):
        """Diatonic position: letters counted from c of octave 0."""
        return 7 * self.octave + self.letter

    def text(self):
        acc = {-2: "&&", -1: "&", 0: "", 1: "#", 2: "##"}[self.alter]
        return f"{LETTERS[self.letter]}{acc}{self.octave}"

    def transposed_steps(self, steps, key):
        s = self.step + steps
        return key.note_at_step(s)

    def __eq__(self, other):
        return (self.letter, self.alter, self.octave) == (other.letter, other.alter, other.octave)

    def __hash__(self):
        return hash((self.letter, self.alter, self.octave))


class Key:
    """A key signature (sharps > 0, flats < 0) with a tonic and a mode."""

    def __init__(self, name, fifths, tonic_letter, minor=False):
        self.name, self.fifths, self.minor = name, fifths, minor
        self.tonic_letter = "cdefgab".index(tonic_letter)

    def signature_alter(self, letter):
        if self.fifths > 0 and LETTERS[letter] in SHARP_ORDER[: self.fifths]:
            return 1
        if self.fifths < 0 and LETTERS[letter] in FLAT_ORDER[: -self.fifths]:
            return -1
        return 0

    def note_at_step(self, step, alter_delta=0):
        letter = step % 7
        octave = step // 7
        return Note(letter, self.signature_alter(letter) + alter_delta, octave)

    def degree(self, degree, octave_of_tonic, form="natural"):
        """Scale degree (1-based, may pass 7 or fall below 1) above the tonic in the given octave.
        In minor, form "harmonic" raises the seventh, "melodic" the sixth and seventh."""
        step = 7 * octave_of_tonic + self.tonic_letter + degree - 1
        d = (degree - 1) % 7 + 1
        delta = 0
        if self.minor and form in ("harmonic", "melodic") and d == 7:
            delta = 1
        if self.minor and form == "melodic" and d == 6:
            delta = 1
        return self.note_at_step(step, delta)

    def tags(self):
        t = f"\\key<{self.fifths}>"
        if self.minor:
            t += ' \\solfege<"minor">'
        return t


KEYS = {
    "C major": Key("C major", 0, "c"),
    "G major": Key("G major", 1, "g"),
    "F major": Key("F major", -1, "f"),
    "D major": Key("D major", 2, "d"),
    "B-flat major": Key("B-flat major", -2, "b"),
    "A major": Key("A major", 3, "a"),
    "E-flat major": Key("E-flat major", -3, "e"),
    "A minor": Key("A minor", 0, "a", True),
    "E minor": Key("E minor", 1, "e", True),
    "D minor": Key("D minor", -1, "d", True),
    "B minor": Key("B minor", 2, "b", True),
    "G minor": Key("G minor", -2, "g", True),
    "F-sharp minor": Key("F-sharp minor", 3, "f", True),
    "C minor": Key("C minor", -3, "c", True),
}
# The tonic's octave that keeps a key's melodies between about C4 and E5.
TONIC_OCTAVE = {"c": 1, "d": 1, "e": 1, "f": 1, "g": 0, "a": 0, "b": 0}


def tonic_octave(key):
    return TONIC_OCTAVE[LETTERS[key.tonic_letter]]


# Durations in whole notes and their written forms.
WRITTEN = {
    F(1): "/1", F(3, 4): "/2.", F(1, 2): "/2", F(3, 8): "/4.", F(1, 4): "/4",
    F(3, 16): "/8.", F(1, 8): "/8", F(1, 16): "/16", F(1, 12): "/12", F(1, 6): "/6",
}


class Event:
    """One rhythmic event: a note (or chord, or x) or a rest, possibly tied to the next."""

    def __init__(self, duration, rest=False, tie=False):
        self.duration, self.rest, self.tie = F(duration), rest, tie


def meter_length(meter):
    num, den = meter.split("/")
    return F(int(num), int(den))


def beat_length(meter):
    num, den = (int(x) for x in meter.split("/"))
    if den == 8 and num % 3 == 0:
        return F(3, 8)
    if den == 8:
        return F(1, 8)
    return F(1, den)


def write_events(events, pitches, meters, percussive=False):
    """Text of a voice: events with their pitches (None for rests), bar lines at measure ends.
    meters: list of meter texts, one per measure (a new meter tag where it changes)."""
    out = []
    pos = F(0)
    measure = 0
    measure_start = F(0)
    pi = 0
    current_meter = meters[0]
    open_tie = False
    for i, ev in enumerate(events):
        if pos - measure_start >= meter_length(meters[measure]):
            measure_start = pos
            measure += 1
            out.append("|")
            if meters[measure] != current_meter:
                current_meter = meters[measure]
                out.append(f'\\meter<"{current_meter}">')
        if ev.rest:
            out.append("_" + WRITTEN[ev.duration])
        else:
            p = "x" if percussive else pitches[pi]
            pi += 1
            token = (p if isinstance(p, str) else p.text()) + WRITTEN[ev.duration]
            if ev.tie and not open_tie:
                token = "\\tie( " + token
                open_tie = True
            elif open_tie and not ev.tie:
                token = token + " )"
                open_tie = False
            out.append(token)
        pos += ev.duration
    return " ".join(out)


def chord_text(notes, duration):
    return "{ " + ", ".join(n.text() + WRITTEN[F(duration)] for n in notes) + " }"


def score(body, meter, bpm, key=None, percussive=False, extra=""):
    head = []
    if percussive:
        head.append("\\percussive")
    if key is not None:
        head.append(key.tags())
    head.append(f'\\meter<"{meter}">')
    head.append(f"\\bpm<{bpm}>")
    if extra:
        head.append(extra)
    return "[ " + " ".join(head) + " " + body + " ]"
