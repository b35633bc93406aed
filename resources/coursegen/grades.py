"""Grade by grade: the exercises of each subject and the material they draw on."""

from curriculum import (PLAY, SING, choice_template, interval_recognition, interval_singing, modulation_recognition,
                        motion_recognition, pitch_comparison, scale_recognition, scale_singing, tap_template)
from exercises import RhythmPlan, meter_exercise, rhythm_exercise, singing_exercise
from harmony import (arpeggio_exercise, cadence_exercise, function_exercise, inversion_exercise,
                     progression_exercise, quality_exercise)

S = ["pulse"]


def steady(n):
    return ["/4"] * (n - 1) + ["/2"]


def rhythm_plan(grade):
    """What the rhythm questions of a grade may use."""
    p = {
        1: RhythmPlan([["4/4"], ["3/4", "4/4"], ["2/4", "3/4", "4/4"]], [S, S, S], measures=(2, 2, 4),
                      bpm=(72, 80, 88)),
        2: RhythmPlan([["4/4"], ["2/4", "4/4"], ["3/4", "4/4"]],
                      [S + ["eighths"], S + ["eighths", "quarter rest"], S + ["eighths", "quarter rest"]],
                      must={1: ["8 8"], 2: ["r4"], 3: ["8 8", "r4"]}, measures=(2, 2, 4), bpm=(72, 80, 88)),
        3: RhythmPlan([["3/4", "4/4"], ["3/4", "4/4"], ["2/4", "3/4", "4/4"]],
                      [S + ["eighths", "dotted half"], S + ["eighths", "quarter rest", "dotted half", "long rests"],
                       S + ["eighths", "quarter rest", "dotted half", "long rests"]],
                      must={1: ["2."], 2: ["r2"], 3: ["2."]}, measures=(2, 3, 4), ties=True, bpm=(76, 84, 92)),
        4: RhythmPlan([["4/4"], ["3/4", "4/4"], ["2/4", "3/4", "4/4"]],
                      [S + ["eighths", "dotted quarter"], S + ["eighths", "quarter rest", "dotted quarter",
                                                               "eighth rest"],
                       S + ["eighths", "quarter rest", "dotted half", "dotted quarter", "eighth rest"]],
                      must={1: ["4. 8"], 2: ["r8 8"], 3: ["4. 8"]}, measures=(2, 2, 4), ties=True,
                      bpm=(76, 84, 92)),
        5: RhythmPlan([["4/4"], ["2/4", "4/4"], ["3/4", "4/4"]],
                      [S + ["eighths", "sixteenths"], S + ["eighths", "sixteenths", "syncopation", "quarter rest"],
                       S + ["eighths", "sixteenths", "syncopation", "dotted quarter", "eighth rest"]],
                      must={1: ["16 16 16 16"], 2: ["8 4 8"], 3: ["8 16 16"]}, measures=(2, 2, 4),
                      bpm=(72, 76, 84)),
        6: RhythmPlan([["6/8"], ["3/8", "6/8"], ["6/8"]],
                      [["compound"], ["compound"], ["compound", "compound rest"]],
                      must={1: ["4 8"], 2: ["8 8 8"], 3: ["4 r8"]}, measures=(2, 4, 4), ties=True,
                      bpm=(60, 66, 72)),
        7: RhythmPlan([["9/8"], ["12/8", "9/8"], ["3/4", "4/4"]],
                      [["compound"], ["compound", "compound rest"], S + ["eighths", "triplets", "quarter rest"]],
                      must={1: ["8 8 8"], 2: ["4 8"], 3: ["12 12 12"]}, measures=(2, 2, 4), bpm=(56, 56, 72)),
        8: RhythmPlan([["4/4"], ["2/4", "4/4"], ["3/4", "4/4"]],
                      [S + ["eighths", "dotted eighth"], S + ["eighths", "dotted eighth", "syncopation"],
                       S + ["eighths", "dotted eighth", "sixteenths", "syncopation", "eighth rest"]],
                      must={1: ["8. 16"], 2: ["8 4 8"], 3: ["8. 16"]}, measures=(2, 2, 4), ties=True,
                      bpm=(72, 76, 80)),
        9: RhythmPlan([["5/8"], ["7/8"], ["5/8"]],
                      [["eighths", "compound"], ["eighths", "compound"], ["eighths", "compound"]],
                      measures=(2, 3, 4), bpm=(112, 120, 126), changing=["5/8", "6/8", "7/8", "3/4"]),
    }[grade]
    return p


# Melody lines for singing, by grade and difficulty.
def sing_plan(grade):
    cells_simple = [["pulse"], ["pulse", "eighths"], ["pulse", "eighths", "dotted quarter"]]
    plans = {
        1: [dict(keys=["C major"], measures=2, cells=["pulse"], degrees=[1, 2, 3], intervals=[1], bpm=72,
                 starts=[1, 3]),
            dict(keys=["C major"], measures=2, cells=["pulse"], degrees=[1, 2, 3, 4], intervals=[1], bpm=76,
                 starts=[1, 3]),
            dict(keys=["C major"], measures=3, cells=["pulse"], degrees=[1, 2, 3, 4, 5], intervals=[1], bpm=80)],
        2: [dict(keys=["C major", "G major"], measures=2, cells=["pulse"], degrees=[1, 2, 3, 4, 5],
                 intervals=[1, 2], bpm=76),
            dict(keys=["G major", "C major"], measures=2, cells=["pulse", "eighths"], degrees=[1, 2, 3, 4, 5],
                 intervals=[1, 2], bpm=80),
            dict(keys=["G major"], measures=4, cells=["pulse", "eighths", "quarter rest"],
                 degrees=[1, 2, 3, 4, 5], intervals=[1, 2], bpm=84)],
        9: [dict(keys=["D minor", "E minor", "A minor"], measures=4, cells=cells_simple[1], form="harmonic",
                 degrees=[1, 2, 3, 4, 5, 6, 7, 8], intervals=[1, 2, 3, 4], bpm=80, tag="minor melody"),
            dict(keys=["G minor", "B minor", "C minor"], measures=4, cells=cells_simple[2], form="harmonic",
                 degrees=[1, 2, 3, 4, 5, 6, 7, 8], intervals=[1, 2, 3, 4, 5], bpm=84, tag="minor melody"),
            dict(keys=["F-sharp minor", "D minor", "C minor"], measures=6, cells=cells_simple[2] + ["sixteenths"],
                 form="harmonic", degrees=[1, 2, 3, 4, 5, 6, 7, 8], intervals=[1, 2, 3, 4, 5], bpm=84,
                 tag="minor melody")],
    }
    return plans[grade]


def sight_plan(grade):
    return {
        5: [dict(keys=["C major", "G major", "F major"], measures=2, cells=["pulse"], degrees=[1, 2, 3, 4, 5, 6],
                 intervals=[1, 2], bpm=72),
            dict(keys=["A minor", "D minor"], measures=2, cells=["pulse", "eighths"], form="harmonic",
                 degrees=[1, 2, 3, 4, 5, 7, 8], intervals=[1, 2, 3], bpm=72, starts=[1, 5]),
            dict(keys=["D major", "B-flat major", "E minor"], measures=4, cells=["pulse", "eighths",
                                                                                  "dotted quarter"],
                 degrees=[1, 2, 3, 4, 5, 6, 8], intervals=[1, 2, 3, 4, 5], bpm=76)],
        7: [dict(keys=["A major", "E-flat major"], measures=2, cells=["pulse", "eighths"],
                 degrees=[1, 2, 3, 4, 5, 6, 7, 8], intervals=[1, 2, 3, 4], bpm=72),
            dict(keys=["B minor", "G minor"], measures=4, cells=["pulse", "eighths", "dotted quarter"],
                 form="melodic", degrees=[1, 2, 3, 4, 5, 6, 7, 8], intervals=[1, 2, 3, 4], bpm=72, starts=[1, 5]),
            dict(keys=["D major", "F major", "C minor"], measures=4, cells=["pulse", "eighths", "dotted quarter",
                                                                             "sixteenths"],
                 degrees=[1, 2, 3, 4, 5, 6, 7, 8], intervals=[1, 2, 3, 4, 5, 6], bpm=76, starts=[1, 5])],
        9: [dict(keys=["E minor", "D minor"], measures=4, cells=["pulse", "eighths"], form="harmonic",
                 degrees=[1, 2, 3, 4, 5, 7, 8], intervals=[1, 2, 3, 4], bpm=72, starts=[1, 5]),
            dict(keys=["G minor", "B minor"], measures=4, cells=["pulse", "eighths", "dotted quarter"],
                 form="melodic", degrees=[1, 2, 3, 4, 5, 6, 7, 8], intervals=[1, 2, 3, 4, 5], bpm=76,
                 starts=[1, 5]),
            dict(keys=["C minor", "F-sharp minor"], measures=6, cells=["pulse", "eighths", "dotted quarter",
                                                                        "quarter rest"],
                 form="harmonic", degrees=[1, 2, 3, 4, 5, 6, 7, 8], intervals=[1, 2, 3, 4, 5], bpm=76,
                 starts=[1, 5])],
    }[grade]


def play_plan(grade):
    return {
        5: [dict(keys=["C major", "G major"], measures=2, cells=["pulse", "eighths"], degrees=[1, 2, 3, 4, 5, 6],
                 intervals=[1, 2, 3], bpm=80),
            dict(keys=["A minor", "F major"], measures=2, cells=["pulse", "eighths", "dotted quarter"],
                 form="harmonic", degrees=[1, 2, 3, 4, 5, 6, 7, 8], intervals=[1, 2, 3, 4, 5], bpm=84),
            dict(keys=["D major", "D minor", "B-flat major"], measures=4,
                 cells=["pulse", "eighths", "dotted quarter", "sixteenths"], form="harmonic",
                 degrees=[1, 2, 3, 4, 5, 6, 7, 8], intervals=[1, 2, 3, 4, 5], bpm=88)],
        6: [dict(keys=["A major", "E-flat major"], measures=2, cells=["pulse", "eighths", "dotted quarter"],
                 degrees=[1, 2, 3, 4, 5, 6, 7, 8], intervals=[1, 2, 3, 4, 5, 6], bpm=84),
            dict(keys=["B minor", "G minor"], measures=4, cells=["pulse", "eighths", "dotted quarter"],
                 form="melodic", degrees=[1, 2, 3, 4, 5, 6, 7, 8], intervals=[1, 2, 3, 4, 5], bpm=84),
            dict(keys=["F-sharp minor", "C minor"], measures=4, cells=["pulse", "eighths", "sixteenths",
                                                                       "syncopation"],
                 form="harmonic", degrees=[1, 2, 3, 4, 5, 6, 7, 8], intervals=[1, 2, 3, 4, 5, 6], bpm=88)],
        9: [dict(keys=["D minor", "G minor"], measures=4, meters=["6/8"], cells=["compound"], form="harmonic",
                 degrees=[1, 2, 3, 4, 5, 6, 7, 8], intervals=[1, 2, 3, 4, 5], bpm=60),
            dict(keys=["E-flat major", "A major"], measures=4, cells=["pulse", "eighths", "triplets",
                                                                      "dotted eighth"],
                 degrees=[1, 2, 3, 4, 5, 6, 7, 8], intervals=[1, 2, 3, 4, 5, 6, 7], bpm=84),
            dict(keys=["C minor", "B minor"], measures=6, cells=["pulse", "eighths", "sixteenths", "syncopation",
                                                                  "dotted eighth"],
                 form="melodic", degrees=[1, 2, 3, 4, 5, 6, 7, 8], intervals=[1, 2, 3, 4, 5, 6, 7], bpm=88)],
    }[grade]


def quarter_rhythm(n):
    return ["/4"] * (n - 1) + ["/2" if n % 4 == 3 else "/4" if n % 4 == 0 else "/2." if n % 4 == 2 else "/1"]


def arpeggio_plan(grade):
    up = [[0, 1, 2, 1, 0], [0, 1, 2], [0, 1, 2, 2, 1, 0], [0, 0, 1, 1, 2]]
    both = up + [[2, 1, 0], [2, 1, 0, 1, 2]]
    with_octave = both + [[0, 1, 2, 3, 2, 1, 0], [3, 2, 1, 0], [0, 2, 1, 0]]
    seventh = [[0, 1, 2, 3, 2, 1, 0], [3, 2, 1, 0], [0, 1, 2, 3]]
    return {
        1: [dict(keys=["C major"], chords=[(1, "major triad")], patterns=up, rhythm=quarter_rhythm, bpm=72),
            dict(keys=["C major"], chords=[(1, "major triad"), (4, "major triad")], patterns=up,
                 rhythm=quarter_rhythm, bpm=76),
            dict(keys=["C major"], chords=[(1, "major triad"), (4, "major triad"), (5, "major triad")],
                 patterns=up + [[2, 1, 0]], rhythm=quarter_rhythm, bpm=80)],
        2: [dict(keys=["C major"], chords=[(1, "major triad"), (6, "minor triad")], patterns=up,
                 rhythm=quarter_rhythm, bpm=76),
            dict(keys=["C major", "G major"], chords=[(2, "minor triad"), (3, "minor triad"), (4, "major triad")],
                 patterns=both, rhythm=quarter_rhythm, bpm=80),
            dict(keys=["G major", "C major"], chords=[(1, "major triad"), (2, "minor triad"), (6, "minor triad"),
                                                     (5, "major triad")],
                 patterns=both, rhythm=quarter_rhythm, bpm=84)],
        3: [dict(keys=["F major", "C major"], chords=[(1, "major triad"), (5, "major triad")], patterns=both,
                 rhythm=quarter_rhythm, bpm=80, dotted=True),
            dict(keys=["F major", "G major"], chords=[(2, "minor triad"), (6, "minor triad"), (1, "major triad")],
                 patterns=both, rhythm=quarter_rhythm, bpm=84, dotted=True),
            dict(keys=["C major", "F major", "G major"], chords=[(3, "minor triad"), (5, "major triad"),
                                                                (6, "minor triad")],
                 patterns=both, rhythm=quarter_rhythm, bpm=88, dotted=True)],
        6: [dict(keys=["A minor", "E minor"], chords=[(7, "diminished triad"), (3, "augmented triad")],
                 patterns=with_octave, rhythm=quarter_rhythm, dotted=True, bpm=72),
            dict(keys=["F major", "G major", "B-flat major"], chords=[(5, "dominant seventh")], patterns=seventh,
                 rhythm=quarter_rhythm, dotted=True, bpm=72),
            dict(keys=["D minor", "A minor", "E minor"], chords=[(5, "dominant seventh"), (7, "diminished triad"),
                                                                (3, "augmented triad")],
                 patterns=seventh + both, rhythm=quarter_rhythm, dotted=True, bpm=76)],
        9: [dict(keys=["C major", "F major"], chords=[(1, "major seventh"), (2, "minor seventh")],
                 patterns=seventh, rhythm=quarter_rhythm, dotted=True, bpm=72),
            dict(keys=["G major", "D major"], chords=[(7, "half-diminished seventh"), (5, "dominant seventh")],
                 patterns=seventh, rhythm=quarter_rhythm, dotted=True, bpm=76),
            dict(keys=["A minor", "D minor"], chords=[(7, "diminished seventh"), (2, "half-diminished seventh")],
                 patterns=seventh, rhythm=quarter_rhythm, dotted=True, bpm=76)],
    }[grade]


TRIADS = ["major triad", "minor triad", "diminished triad", "augmented triad"]
ROOTPOS = ["root position", "first inversion", "second inversion"]
SEVENTHS = ["dominant seventh", "major seventh", "minor seventh", "half-diminished seventh", "diminished seventh"]
CADENCES = ["authentic cadence", "plagal cadence", "half cadence", "deceptive cadence"]


def exercise(name, intro, template, questions, prompt=None):
    return dict(kind="exercise", name=name, intro=intro, template=template, questions=questions)


def grades():
    """Per grade: subject name -> list of exercises (the lesson comes from lessons.py)."""
    g = {}
    seed = 1000
    # Grade 1
    r = rhythm_plan(1)
    pc, pcl = pitch_comparison(seed + 3, [[2], [2, 1], [1]])
    cr = quality_exercise(seed + 5, [None, "major triad"], ["a single note", "a major triad"], [["C major"]] * 3)
    g[1] = {
        "Rhythm": [
            exercise("Beat Tapping 1", "Listen to the rhythm and [tap the steady beat with Space|clap the steady beat].",
                     tap_template(True, False), rhythm_exercise("beat", r, seed + 1, pitched=False)),
            exercise("Note Tapping 1", "[Tap Space|Clap] with every note you hear, as it sounds.",
                     tap_template(True, False), rhythm_exercise("note", r, seed + 2, pitched=False)),
        ],
        "Melody": [
            exercise("Pitch Comparison 1", "Is the second note higher or lower than the first?",
                     choice_template("Is the second note higher or lower?", pcl), pc),
            exercise("Pitch Singing 1", "Listen to the short tune, then sing it back.", SING,
                     singing_exercise(sing_plan(1), seed + 4)),
        ],
        "Harmony": [
            exercise("Chord Recognition 1", "Do you hear one note or a major triad?",
                     choice_template("One note or a major triad?", ["a single note", "a major triad"]), cr),
            exercise("Arpeggio Singing 1", "Sing the notes of the major triad one after another.", SING,
                     arpeggio_exercise(seed + 6, arpeggio_plan(1))),
        ],
    }
    # Grade 2
    r = rhythm_plan(2)
    mr, mrl = motion_recognition(seed + 13)
    g[2] = {
        "Rhythm": [
            exercise("Note Tapping 2", "[Tap Space|Clap] with every note, eighth notes included.",
                     tap_template(True, False), rhythm_exercise("note", r, seed + 11, pitched=False)),
            exercise("Rhythm Sight Tapping 1", "Read the rhythm, wait for the count-in, then [tap it with Space|clap it].",
                     tap_template(False, True, sight=True), rhythm_exercise("sight", r, seed + 12, pitched=False)),
        ],
        "Melody": [
            exercise("Motion Recognition 1", "Does the melody move by step, by skip, or repeat its note?",
                     choice_template("How does the melody move?", mrl), mr),
            exercise("Pitch Singing 2", "Listen to the tune on the first five degrees, then sing it back.", SING,
                     singing_exercise(sing_plan(2), seed + 14)),
        ],
        "Harmony": [
            exercise("Chord Recognition 2", "Is the triad major or minor?",
                     choice_template("Major or minor triad?", ["a major triad", "a minor triad"]),
                     quality_exercise(seed + 15, ["major triad", "minor triad"], ["a major triad", "a minor triad"],
                                      [["C major"], ["C major", "G major"], ["G major", "C major"]])),
            exercise("Arpeggio Singing 2", "Sing the major or minor triad one note after another.", SING,
                     arpeggio_exercise(seed + 16, arpeggio_plan(2))),
        ],
    }
    # Grade 3
    r = rhythm_plan(3)
    ir, irl = interval_recognition(seed + 24, [1, 2], ["second", "third"],
                                   [["C major"], ["C major", "G major"], ["F major", "G major"]])
    g[3] = {
        "Rhythm": [
            exercise("Rhythm Imitation 1", "Listen to the rhythm, then [tap it back with Space|clap it back] after the count-in.",
                     tap_template(False, True), rhythm_exercise("imitation", r, seed + 21, pitched=False)),
            exercise("Meter Recognition 1", "Listen for the strong beats: is the music in 2, 3 or 4?",
                     choice_template("Which meter do you hear?", ["2/4", "3/4", "4/4"]),
                     meter_exercise(rhythm_plan(3), seed + 22, ["2/4", "3/4", "4/4"])),
        ],
        "Melody": [
            exercise("Scale Singing 1", "Sing the major scale, up from the tonic and back down.", SING,
                     scale_singing(seed + 23, [dict(keys=["C major"], tops=[5, 6], bpm=72),
                                               dict(keys=["C major", "F major"], tops=[6, 8], bpm=76),
                                               dict(keys=["F major", "C major"], tops=[8], bpm=84)])),
            exercise("Interval Recognition 1", "Is the second note a second or a third away from the first?",
                     choice_template("Which interval do you hear?", irl), ir),
        ],
        "Harmony": [
            exercise("Chord Recognition 3", "After the tonic chord: is the next chord the tonic or the dominant?",
                     choice_template("Tonic or dominant?", ["tonic (I)", "dominant (V)"]),
                     function_exercise(seed + 25, [["C major"], ["C major", "G major"], ["F major", "G major"]],
                                       [1, 5], ["tonic (I)", "dominant (V)"])),
            exercise("Arpeggio Singing 3", "Sing the major and minor triads of the key, up and down.", SING,
                     arpeggio_exercise(seed + 26, arpeggio_plan(3))),
        ],
    }
    # Grade 4
    r = rhythm_plan(4)
    ir, irl = interval_recognition(seed + 33, [1, 2, 3, 4], ["second", "third", "fourth", "fifth"],
                                   [["C major", "G major"], ["F major", "D major"], ["D major", "B-flat major"]])
    sr, srl = scale_recognition(seed + 35, ["major", "natural"], ["major", "natural minor"],
                                ["C major", "G major", "F major", "D major"], ["A minor", "D minor", "E minor"])
    g[4] = {
        "Rhythm": [
            exercise("Rhythm Sight Tapping 2", "Read the rhythm with its dotted notes and rests, then [tap it with Space|clap it].",
                     tap_template(False, True, sight=True), rhythm_exercise("sight", r, seed + 31, pitched=False)),
            exercise("Meter Recognition 2", "Listen for the strong beats: is the music in 2, 3 or 4?",
                     choice_template("Which meter do you hear?", ["2/4", "3/4", "4/4"]),
                     meter_exercise(rhythm_plan(4), seed + 32, ["2/4", "3/4", "4/4"])),
        ],
        "Melody": [
            exercise("Interval Recognition 2", "Name the interval between the two notes.",
                     choice_template("Which interval do you hear?", irl), ir),
            exercise("Interval Singing 1", "Sing the pattern with its fourth or fifth.", SING,
                     interval_singing(seed + 34, [dict(keys=["C major", "D major"], sizes=[3, 4], shapes=["ab", "aba"],
                                                       bpm=72),
                                                  dict(keys=["B-flat major", "A minor"], sizes=[3, 4],
                                                       shapes=["aba", "abab"], bpm=76),
                                                  dict(keys=["D minor", "E minor", "D major"], sizes=[2, 3, 4],
                                                       shapes=["abab", "ababa"], bpm=80)])),
            exercise("Scale Recognition 1", "Is the scale major or natural minor?",
                     choice_template("Which scale do you hear?", srl), sr),
        ],
        "Harmony": [
            exercise("Inversion Recognition 1", "Which note of the major triad is in the bass?",
                     choice_template("Which position?", ROOTPOS),
                     inversion_exercise(seed + 36, ["major triad"], ROOTPOS,
                                        [["C major"], ["G major", "F major"], ["D major", "B-flat major"]])),
            exercise("Chord Recognition 4", "After the tonic chord: is the next chord I, IV or V?",
                     choice_template("Which chord follows the tonic?",
                                     ["tonic (I)", "subdominant (IV)", "dominant (V)"]),
                     function_exercise(seed + 37, [["C major", "G major"], ["F major", "D major"],
                                                  ["B-flat major", "D major"]],
                                       [1, 4, 5], ["tonic (I)", "subdominant (IV)", "dominant (V)"])),
        ],
    }
    # Grade 5
    r = rhythm_plan(5)
    ir, irl = interval_recognition(seed + 45, [2, 3, 4, 5], ["third", "fourth", "fifth", "sixth"],
                                   [["C major", "G major"], ["F major", "D major"], ["B-flat major", "D major"]])
    pr_labels = ["I - IV - I", "I - V - I", "I - IV - V - I"]
    g[5] = {
        "Rhythm": [
            exercise("Rhythm Imitation 2", "Listen to the rhythm with sixteenths and syncopation, then [tap it with Space|clap it].",
                     tap_template(False, True), rhythm_exercise("imitation", r, seed + 41, pitched=False)),
            exercise("Beat Tapping 2", "Keep [tapping the steady beat with Space|clapping the steady beat] while the melody moves around it.",
                     tap_template(True, False), rhythm_exercise("beat", RhythmPlan(
                         r.meters, r.cells, r.must, r.bpm, r.measures, key=["C major", "G major", "A minor"],
                         degrees=(1, 2, 3, 4, 5, 6), intervals=(1, 2)), seed + 42, pitched=True)),
        ],
        "Melody": [
            exercise("Sight Singing 1", "Read the melody. You hear only the tonic: then sing the melody.", SING,
                     singing_exercise(sight_plan(5), seed + 43, sight=True)),
            exercise("Melody Imitation 1", "Listen to the melody, then play it on your instrument.", PLAY,
                     singing_exercise(play_plan(5), seed + 44)),
            exercise("Interval Recognition 3", "Name the interval, sixths included.",
                     choice_template("Which interval do you hear?", irl), ir),
        ],
        "Harmony": [
            exercise("Cadence Recognition 1", "Does the phrase end with an authentic or a plagal cadence?",
                     choice_template("Which cadence?", CADENCES[:2]),
                     cadence_exercise(seed + 46, [["C major", "G major"], ["A minor", "F major"],
                                                  ["D minor", "E minor", "D major"]], [[5, 1], [4, 1]],
                                      CADENCES[:2])),
            exercise("Chord Progressions 1", "Which progression do you hear?",
                     choice_template("Which progression?", pr_labels),
                     progression_exercise(seed + 47, [["C major"], ["G major", "F major"],
                                                      ["D major", "B-flat major"]],
                                          [[1, 4, 1], [1, 5, 1], [1, 4, 5, 1]], pr_labels)),
        ],
    }
    # Grade 6
    r = rhythm_plan(6)
    sr, srl = scale_recognition(seed + 53, ["natural", "harmonic", "melodic"],
                                ["natural minor", "harmonic minor", "melodic minor"], [],
                                ["A minor", "D minor", "E minor", "G minor", "B minor"])
    g[6] = {
        "Rhythm": [
            exercise("Note Tapping 3", "[Tap Space on|Clap] every note of the music in compound time.",
                     tap_template(True, False), rhythm_exercise("note", r, seed + 51, pitched=False)),
            exercise("Rhythm Sight Tapping 3", "Read the rhythm in 3/8 or 6/8, then [tap it with Space|clap it].",
                     tap_template(False, True, sight=True), rhythm_exercise("sight", r, seed + 52, pitched=False)),
        ],
        "Melody": [
            exercise("Scale Recognition 2", "Which form of the minor scale do you hear?",
                     choice_template("Which minor scale?", srl), sr),
            exercise("Melody Imitation 2", "Listen to the melody in a new key, then play it back.", PLAY,
                     singing_exercise(play_plan(6), seed + 54)),
            exercise("Interval Singing 2", "Sing the pattern with its sixth or seventh.", SING,
                     interval_singing(seed + 55, [dict(keys=["C major", "F major"], sizes=[5], shapes=["ab", "aba"],
                                                       bpm=72),
                                                  dict(keys=["A major", "E-flat major"], sizes=[5, 6],
                                                       shapes=["aba"], bpm=72),
                                                  dict(keys=["B minor", "G minor", "C minor"], sizes=[4, 5, 6],
                                                       shapes=["abab", "aba"], bpm=76, harmonic=True)])),
        ],
        "Harmony": [
            exercise("Chord Recognition 5", "Which kind of triad do you hear?",
                     choice_template("Which triad?", TRIADS),
                     quality_exercise(seed + 56, ["major triad", "minor triad", "diminished triad", "augmented triad"],
                                      TRIADS,
                                      [["C major", "A minor"], ["G major", "E minor", "F major", "D minor"],
                                       ["D major", "B minor", "B-flat major", "G minor"]], inversions=(0, 1))),
            exercise("Arpeggio Singing 4", "Sing diminished and augmented triads and the dominant seventh.", SING,
                     arpeggio_exercise(seed + 57, arpeggio_plan(6))),
        ],
    }
    # Grade 7
    r = rhythm_plan(7)
    mo, mol = modulation_recognition(seed + 63)
    g[7] = {
        "Rhythm": [
            exercise("Rhythm Imitation 3", "Listen to the rhythm in 9/8, 12/8 or with triplets, then [tap it with Space|clap it].",
                     tap_template(False, True), rhythm_exercise("imitation", r, seed + 61, pitched=False)),
            exercise("Meter Recognition 3", "Simple or compound: which meter do you hear?",
                     choice_template("Which meter do you hear?", ["3/4", "6/8", "9/8", "12/8"]),
                     meter_exercise(meter_plan_7(), seed + 62, ["3/4", "6/8", "9/8", "12/8"])),
        ],
        "Melody": [
            exercise("Motion Recognition 2", "Does the melody stay in its key or move to the dominant key?",
                     choice_template("Where does the melody go?", mol), mo),
            exercise("Sight Singing 2", "Read the melody. You hear only the tonic: then sing it.", SING,
                     singing_exercise(sight_plan(7), seed + 64, sight=True)),
            exercise("Scale Singing 2", "Sing the minor scale in its harmonic or melodic form.", SING,
                     scale_singing(seed + 65, [dict(keys=["A minor", "D minor"], tops=[5, 6], bpm=72,
                                                    form="harmonic"),
                                               dict(keys=["D minor", "E minor"], tops=[8], bpm=76, form="harmonic"),
                                               dict(keys=["D minor", "E minor", "C minor"], tops=[8], bpm=80,
                                                    form="melodic")])),
        ],
        "Harmony": [
            exercise("Inversion Recognition 2", "Which note of the dominant seventh is in the bass?",
                     choice_template("Which position?", ROOTPOS + ["third inversion"]),
                     inversion_exercise(seed + 66, ["dominant seventh"], ROOTPOS + ["third inversion"],
                                        [["C major", "G major"], ["F major", "A minor"], ["E-flat major", "B minor"]])),
            exercise("Cadence Recognition 2", "Which cadence ends the phrase?",
                     choice_template("Which cadence?", CADENCES),
                     cadence_exercise(seed + 67, [["C major", "G major"], ["F major", "D major", "A minor"],
                                                  ["B-flat major", "E minor", "D minor"]],
                                      [[5, 1], [4, 1], [1, 5], [5, 6]], CADENCES, dominant_seventh=True)),
        ],
    }
    # Grade 8
    r = rhythm_plan(8)
    pc, pcl = pitch_comparison(seed + 73, [[5, 4], [3, 2], [1, 8]], same=True)
    hi, hil = interval_recognition(seed + 74, [2, 4, 5, 7, 9], ["third", "fifth", "sixth", "octave",
                                                                  "compound interval"],
                                   [["C major", "G major"], ["F major", "D major"], ["A major", "E-flat major"]],
                                   harmonic=True)
    prog2 = ["I - IV - V - I", "I - V/V - V - I", "I - vi - IV - V"]
    g[8] = {
        "Rhythm": [
            exercise("Rhythm Sight Tapping 4", "Read the rhythm with dotted eighths and syncopation, then [tap it with Space|clap it].",
                     tap_template(False, True, sight=True), rhythm_exercise("sight", r, seed + 71, pitched=False)),
            exercise("Beat Tapping 3", "[Tap the steady beat with Space|Clap the steady beat] while the rhythm pulls against it.",
                     tap_template(True, False), rhythm_exercise("beat", RhythmPlan(
                         r.meters, r.cells, r.must, r.bpm, r.measures, ties=True,
                         key=["E-flat major", "B minor", "A major"], degrees=(1, 2, 3, 4, 5, 6, 7, 8),
                         intervals=(1, 2, 3)), seed + 72, pitched=True)),
        ],
        "Melody": [
            exercise("Harmonic Interval Recognition 1", "Both notes sound together: which interval is it?",
                     choice_template("Which interval do you hear?", hil), hi),
            exercise("Pitch Comparison 2", "Higher, lower or the same, even across a wide range?",
                     choice_template("Is the second note higher, lower or the same?", pcl), pc),
            exercise("Interval Singing 3", "Sing the pattern with its leap, up to an octave.", SING,
                     interval_singing(seed + 75, [dict(keys=["C major", "D major"], sizes=[4, 7],
                                                       shapes=["ab", "aba"], bpm=72),
                                                  dict(keys=["E-flat major", "A major"], sizes=[5, 7],
                                                       shapes=["aba", "abab"], bpm=76),
                                                  dict(keys=["C minor", "B minor"], sizes=[2, 5, 6, 7],
                                                       shapes=["abab"], bpm=80, harmonic=True)])),
        ],
        "Harmony": [
            exercise("Chord Recognition 6", "Which seventh chord do you hear?",
                     choice_template("Which seventh chord?", SEVENTHS),
                     quality_exercise(seed + 76, SEVENTHS, SEVENTHS, [["C major", "A minor"], ["G major", "E minor", "F major", "D minor"],
                                                                  ["A major", "F-sharp minor", "E-flat major", "C minor"]])),
            exercise("Chord Progressions 2", "Which progression do you hear?",
                     choice_template("Which progression?", prog2),
                     progression_exercise(seed + 77, [["C major"], ["G major", "F major"], ["D major", "A major"]],
                                          [[1, 4, 5, 1], [1, 2, 5, 1], [1, 6, 4, 5]], prog2,
                                          secondary={1: (1,)})),
        ],
    }
    # Grade 9
    r = rhythm_plan(9)
    prog3 = ["I - vi - ii - V7 - I", "I - IV - V7 - I", "i - iv - V - i", "I - V/V - V7 - I"]
    g[9] = {
        "Rhythm": [
            exercise("Rhythm Imitation 4", "Listen to the rhythm in 5/8, 7/8 or changing meters, then [tap it with Space|clap it].",
                     tap_template(False, True), rhythm_exercise("imitation", r, seed + 81, pitched=False)),
            exercise("Note Tapping 4", "[Tap Space on|Clap] every note while the meter changes under you.",
                     tap_template(True, False), rhythm_exercise("note", r, seed + 82, pitched=False)),
        ],
        "Melody": [
            exercise("Pitch Singing 3", "Listen to the longer melody in a minor key, then sing it back.", SING,
                     singing_exercise(sing_plan(9), seed + 83)),
            exercise("Melody Imitation 3", "Listen to the longer melody, then play it back.", PLAY,
                     singing_exercise(play_plan(9), seed + 84)),
            exercise("Sight Singing 3", "Read the minor melody. You hear only the tonic: then sing it.", SING,
                     singing_exercise(sight_plan(9), seed + 85, sight=True)),
        ],
        "Harmony": [
            exercise("Chord Progressions 3", "Which progression do you hear?",
                     choice_template("Which progression?", prog3),
                     progression_exercise(seed + 86, [["C major", "A minor"], ["G major", "D minor"],
                                                      ["F major", "E minor", "B-flat major"]],
                                          [[1, 6, 2, 5, 1], [1, 4, 5, 1], [1, 4, 5, 1], [1, 2, 5, 1]], prog3,
                                          sevenths={0: (3,), 1: (2,), 3: (2,)}, secondary={3: (1,)})),
            exercise("Inversion Recognition 3", "Triads and sevenths: which note is in the bass?",
                     choice_template("Which position?", ROOTPOS + ["third inversion"]),
                     inversion_exercise(seed + 87, ["dominant seventh", "minor seventh", "major seventh"],
                                        ROOTPOS + ["third inversion"],
                                        [["C major", "G major"], ["F major", "D major"], ["A major", "E-flat major"]])),
            exercise("Arpeggio Singing 5", "Sing the seventh chords one note after another.", SING,
                     arpeggio_exercise(seed + 88, arpeggio_plan(9))),
        ],
    }
    return g


def meter_plan_7():
    from exercises import RhythmPlan as P
    return P([["3/4", "6/8"], ["9/8", "12/8", "3/4", "6/8"], ["3/4", "6/8", "9/8", "12/8"]],
             [["compound"], ["compound"], ["compound", "compound rest"]], measures=(2, 2, 2), bpm=(60, 66, 72))
