"""The final module: a review, two challenges drawing on the whole course, the final exam, the end."""

import os

from exercises import RhythmPlan, rhythm_exercise, singing_exercise
from curriculum import PLAY, tap_template
import pages

REVIEW = dict(
    name="Course Review", teaches=[],
    text=[
        "You have met every note value from the whole note to the sixteenth, dots, ties and triplets, simple, "
        "compound and uneven meters, and syncopation.",
        "In melody you have sung and named every interval up to the octave and beyond, major keys and the three "
        "forms of minor, and melodies that change key.",
        "In harmony you have heard triads of four qualities and five kinds of seventh chord in every position, "
        "four cadences and common progressions.",
        "The two challenges mix all of it; the final exam draws on them.",
    ],
    examples=[{"caption": "Syncopation in 7/8 and 3/4",
               "gmn": '[ \\percussive \\meter<"7/8"> \\bpm<112> x/8 x/4 x/8 x/4. | \\meter<"3/4"> x/8 x/4 x/8 x/4 ]'},
              {"caption": "A melody in D minor",
               "gmn": '[ \\key<-1> \\solfege<"minor"> \\meter<"6/8"> \\bpm<60> d1/4 f1/8 a1/4 g1/8 | f1/8 e1/8 c#1/8 d1/4. ]'}],
    listen="Take your time: each challenge can be tried again.",
    next="Next come the rhythm and melody challenges.")


def final_module(path, module, write_json, write_text, exercise_metadata, test_metadata, lesson_metadata):
    module(path, "Final Review")
    d = os.path.join(path, "00_course_review")
    write_json(os.path.join(d, "_metadata.json"), lesson_metadata(REVIEW))
    write_text(os.path.join(d, "page.qml"), pages.lesson_page(REVIEW))

    rhythm = RhythmPlan([["4/4", "6/8"], ["9/8", "3/4", "12/8"], ["5/8"]],
                        [["pulse", "eighths", "sixteenths", "dotted quarter", "syncopation", "eighth rest"],
                         ["compound", "compound rest"], ["eighths", "compound"]],
                        measures=(4, 4, 4), bpm=(88, 66, 120), changing=["5/8", "7/8", "3/4", "6/8"], ties=True)
    challenge = dict(name="Rhythm Challenge", intro="Listen to the rhythm, then [tap it back with Space|clap it back] after the count-in.",
                     template=tap_template(False, True), questions=rhythm_exercise("imitation", rhythm, 9001, False))
    melody_plan = [dict(keys=["E-flat major", "A major", "F-sharp minor"], measures=4,
                        cells=["pulse", "eighths", "dotted quarter", "syncopation"], form="harmonic",
                        degrees=[1, 2, 3, 4, 5, 6, 7, 8], intervals=[1, 2, 3, 4, 5, 6], bpm=88),
                   dict(keys=["C minor", "B minor"], measures=4, cells=["pulse", "eighths", "sixteenths",
                                                                       "dotted eighth"],
                        form="melodic", degrees=[1, 2, 3, 4, 5, 6, 7, 8], intervals=[1, 2, 3, 4, 5, 6, 7], bpm=88),
                   dict(keys=["G minor", "D major"], measures=4, meters=["6/8"], cells=["compound", "compound rest"],
                        form="harmonic", degrees=[1, 2, 3, 4, 5, 6, 7, 8], intervals=[1, 2, 3, 4, 5, 7], bpm=66)]
    melody = dict(name="Melody Challenge", intro="Listen to the melody, then play it back on your instrument.",
                  template=PLAY, questions=singing_exercise(melody_plan, 9002))
    for i, ex in enumerate([challenge, melody], start=1):
        d = os.path.join(path, f"{i:02d}_{ex['name'].lower().replace(' ', '_')}")
        meta = exercise_metadata(ex)
        meta["properties"]["elementName"] = ex["name"]
        write_json(os.path.join(d, "_metadata.json"), meta)
        write_text(os.path.join(d, "page.qml"), pages.exercise_page(ex["intro"]))
    d = os.path.join(path, "03_exam")
    intro = "One last look at everything the course covered."
    write_json(os.path.join(d, "_metadata.json"),
               test_metadata(intro,
                             [{"path": "Rhythm Challenge", "difficulty": 3, "count": 1},
                              {"path": "Rhythm Challenge", "difficulty": 2, "count": 2},
                              {"path": "Melody Challenge", "difficulty": 3, "count": 1},
                              {"path": "Melody Challenge", "difficulty": 2, "count": 2}], name="Final Exam"))
    write_text(os.path.join(d, "page.qml"), pages.test_page(intro))
    d = os.path.join(path, "04_end_of_course")
    write_json(os.path.join(d, "_metadata.json"),
               {"properties": {"elementName": "#endofcourse#", "elementType": "learning_activity"}})
    write_text(os.path.join(d, "page.qml"), pages.end_page())
