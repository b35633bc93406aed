"""What a score uses: note values, rests, ties, meters, key and mode, intervals, chords.
The course check in tests/lms/tst_lmscontent.cpp derives the same items the same way."""

import re
from fractions import Fraction as F

NATURAL = [0, 2, 4, 5, 7, 9, 11]
VALUE_NAMES = {
    F(1): "whole", F(1, 2): "half", F(1, 4): "quarter", F(1, 8): "eighth", F(1, 16): "sixteenth",
}
SIZE_NAMES = ["unison", "second", "third", "fourth", "fifth", "sixth", "seventh", "octave"]
SHARPS, FLATS = "fcgdaeb", "beadgcf"
MAJOR_KEYS = {0: "C", 1: "G", 2: "D", 3: "A", 4: "E", -1: "F", -2: "B-flat", -3: "E-flat", -4: "A-flat"}
MINOR_KEYS = {0: "A", 1: "E", 2: "B", 3: "F-sharp", 4: "C-sharp", -1: "D", -2: "G", -3: "C", -4: "F"}

TOKEN = re.compile(r"""\\(?P<tag>[A-Za-z]+)(?:<(?P<args>[^>]*)>)?(?P<open>\()?
                     |(?P<close>\))
                     |(?P<chord>\{[^}]*\})
                     |(?P<bar>\|)
                     |(?P<event>(?:[a-h](?:\#|&|is|es)*-?\d*|x|_)(?:/\d+|\*\d+/\d+)?\.*)""", re.X)
EVENT = re.compile(r"(?P<name>[a-h]|x|_)(?P<acc>(?:\#|&|is|es)*)(?P<oct>-?\d*)(?:/(?P<den>\d+)|\*(?P<num2>\d+)/(?P<den2>\d+))?(?P<dots>\.*)")


def value_name(duration):
    if duration in VALUE_NAMES:
        return VALUE_NAMES[duration]
    for base, name in VALUE_NAMES.items():
        if duration == base * F(3, 2):
            return "dotted " + name
    if duration in (F(1, 12), F(1, 6), F(1, 24)):
        return "triplet"
    return "other value " + str(duration)


def parse(text):
    """Events of voice 1: dicts with start, duration, notes [(letter, alter, octave)], rest, tied."""
    body = text.strip()
    events = []
    tags = []
    pos = F(0)
    duration = F(1, 4)
    octave = 1
    tie_depth = 0
    tie_open_events = []
    for m in TOKEN.finditer(body):
        if m.group("tag"):
            tags.append((m.group("tag"), m.group("args") or "", pos))
            if m.group("open"):
                tie_open_events.append((m.group("tag"), len(events)))
            continue
        if m.group("close"):
            if tie_open_events:
                tag, first = tie_open_events.pop()
                if tag == "tie":
                    for e in events[first:-1]:
                        e["tied"] = True
            continue
        if m.group("bar"):
            continue
        if m.group("chord"):
            notes = []
            d = None
            for part in m.group("chord")[1:-1].split(","):
                e = EVENT.fullmatch(part.strip())
                if not e:
                    continue
                n, duration, octave = note_of(e, duration, octave)
                notes.append(n)
                d = duration
            events.append({"start": pos, "duration": d, "notes": notes, "rest": False, "tied": False})
            pos += d
            continue
        e = EVENT.fullmatch(m.group("event"))
        if not e:
            continue
        n, duration, octave = note_of(e, duration, octave)
        dots = len(e.group("dots"))
        d = duration * (2 - F(1, 2 ** dots))
        rest = e.group("name") == "_"
        events.append({"start": pos, "duration": d, "notes": [] if rest else [n], "rest": rest, "tied": False,
                       "dots": dots})
        pos += d
    return events, tags, pos


def note_of(e, duration, octave):
    if e.group("den"):
        duration = F(1, int(e.group("den")))
    elif e.group("den2"):
        duration = F(int(e.group("num2")), int(e.group("den2")))
    if e.group("oct"):
        octave = int(e.group("oct"))
    name = e.group("name")
    acc = e.group("acc")
    alter = acc.count("#") + acc.count("is") - acc.count("&") - acc.count("es")
    if name == "h":
        name = "b"
    letter = "cdefgab".index(name) if name in "cdefgab" else -1
    dots = len(e.group("dots"))
    del dots
    return (letter, alter, octave), duration, octave


def midi(n):
    letter, alter, octave = n
    return 12 * (octave + 4) + NATURAL[letter] + alter


def step(n):
    return 7 * n[2] + n[0]


def chord_items(notes):
    notes = sorted(notes, key=midi)
    if len(notes) == 2:
        size = step(notes[1]) - step(notes[0])
        return ["harmonic " + (SIZE_NAMES[size] if size <= 7 else "compound interval")]
    pcs = [midi(n) % 12 for n in notes]
    bass = pcs[0]
    distinct = []
    for p in pcs:
        if p not in distinct:
            distinct.append(p)
    qualities3 = {(4, 7): "major triad", (3, 7): "minor triad", (3, 6): "diminished triad", (4, 8): "augmented triad"}
    qualities4 = {(4, 7, 10): "dominant seventh", (4, 7, 11): "major seventh", (3, 7, 10): "minor seventh",
                  (3, 6, 10): "half-diminished seventh", (3, 6, 9): "diminished seventh"}
    table = qualities3 if len(distinct) == 3 else qualities4 if len(distinct) == 4 else {}
    positions = ["root position", "first inversion", "second inversion", "third inversion"]
    for i, root in enumerate(sorted(distinct)):
        shape = tuple(sorted((p - root) % 12 for p in distinct if p != root))
        if shape in table:
            # order of the chord tones above the root tells the bass's position
            tones = sorted(distinct, key=lambda p: (p - root) % 12)
            return [table[shape], positions[tones.index(bass)]]
    return ["other chord"]


def key_name(fifths, minor):
    return (MINOR_KEYS if minor else MAJOR_KEYS)[fifths] + (" minor" if minor else " major")


def items(text):
    """The set of items a score uses."""
    events, tags, length = parse(text)
    percussive = "percussive" in text
    out = set()
    meters = [a.strip('"') for t, a, _ in tags if t == "meter"]
    for m in meters:
        out.add(m)
    if len(set(meters)) > 1:
        out.add("changing meter")
    fifths = 0
    minor = False
    for t, a, _ in tags:
        if t == "key":
            fifths = int(a)
        if t == "solfege" and a.strip('"') == "minor":
            minor = True
    for e in events:
        name = value_name(e["duration"])
        out.add(name + " rest" if e["rest"] else name)
        if e["tied"]:
            out.add("tie")
    # syncopation: a sounding note (with its tied continuation) that starts between beats and
    # lasts over the next beat
    meter = meters[0] if meters else "4/4"
    beat = beat_of(meter)
    i = 0
    while i < len(events):
        e = events[i]
        end = e["start"] + e["duration"]
        j = i
        while events[j]["tied"] and j + 1 < len(events):
            j += 1
            end = events[j]["start"] + events[j]["duration"]
        if not e["rest"] and beat and (e["start"] % beat) != 0:
            next_beat = (e["start"] // beat + 1) * beat
            if end > next_beat:
                out.add("syncopation")
        i = j + 1
    if percussive:
        return out
    pitched = [e for e in events if not e["rest"]]
    if pitched:
        out.add(key_name(fifths, minor))
    sig = {}
    for k in range(abs(fifths)):
        sig["cdefgab".index((SHARPS if fifths > 0 else FLATS)[k])] = 1 if fifths > 0 else -1
    tonic = {0: None}
    tonic_letter = ("cdefgab".index({"C": "c", "G": "g", "D": "d", "A": "a", "E": "e", "F": "f", "B-flat": "b",
                                     "E-flat": "e", "A-flat": "a", "B": "b", "F-sharp": "f", "C-sharp": "c"}
                                    [key_name(fifths, minor).split(" ")[0]]))
    del tonic
    for e in pitched:
        for n in e["notes"]:
            expected = sig.get(n[0], 0)
            if n[1] == expected:
                continue
            degree = (n[0] - tonic_letter) % 7 + 1
            if minor and n[1] == expected + 1 and degree == 7:
                out.add("harmonic minor")
            elif minor and n[1] == expected + 1 and degree == 6:
                out.add("melodic minor")
            else:
                out.add("chromatic note")
    previous = None
    for e in events:
        if e["rest"]:
            previous = None
            continue
        if len(e["notes"]) > 1:
            out.update(chord_items(e["notes"]))
            previous = None
            continue
        n = e["notes"][0]
        if previous is not None and not previous["tied"]:
            size = abs(step(n) - step(previous["notes"][0]))
            if size > 0:
                out.add(SIZE_NAMES[size] if size <= 7 else "compound interval")
        previous = e
    return out


def beat_of(meter):
    num, den = (int(x) for x in meter.split("/"))
    if den == 8 and num % 3 == 0 and num > 3:
        return F(3, 8)
    return F(1, den)
