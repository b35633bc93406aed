#!/usr/bin/env python3
"""Writes the sample course into resources/content from the grade plans and lessons here.

    python3 resources/coursegen/makecourse.py

Grades and the final module are rewritten; "lms" and "#practice#" stay as they are. The output is the
same on every run."""

import json
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from grades import grades  # noqa: E402
from finalmodule import final_module  # noqa: E402
from lessons import LESSONS  # noqa: E402
import pages  # noqa: E402

CONTENT = os.path.join(HERE, "..", "content")
SUBJECTS = ["Rhythm", "Melody", "Harmony"]


def slug(name):
    name = re.sub(r"^Exercise:\s+", "", name)
    name = re.sub(r"\s+\d$", "", name)
    return re.sub(r"[^a-z0-9]+", "_", name.lower()).strip("_")


def write_json(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(json.dumps(data, indent=2, ensure_ascii=False) + "\n")


def write_text(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def module(path, name):
    write_json(os.path.join(path, "_metadata.json"), {"properties": {"elementName": name, "elementType": "module"}})


def exercise_metadata(ex):
    questions = []
    for uid, (q, d) in enumerate(zip(ex["questions"], [1, 1, 1, 2, 2, 2, 3, 3])):
        entry = {"_type": q["_type"], "_uid": uid, "_difficulty": d, "_tags": q["_tags"],
                 "question": q["question"]}
        for k in ("answer", "choices"):
            if k in q:
                entry[k] = q[k]
        questions.append(entry)
    return {
        "properties": {"elementName": "Exercise: " + ex["name"], "elementType": "exercise_activity",
                       "introText": ex["intro"], "introGraphic": ""},
        "templates": [dict(ex["template"], instruction=ex["intro"])],
        "questions": questions,
        "associations": [{"path": ".", "difficulty": 1, "count": 2}, {"path": ".", "difficulty": 2, "count": 2},
                         {"path": ".", "difficulty": 3, "count": 1}],
    }


def test_metadata(intro, associations, name="Quiz"):
    return {"properties": {"elementName": name, "elementType": "test_activity", "introText": intro,
                           "introGraphic": ""},
            "templates": [], "questions": [], "associations": associations}


def lesson_metadata(lesson):
    return {"properties": {"elementName": lesson["name"], "elementType": "learning_activity"},
            "teaches": lesson["teaches"]}


def main():
    for entry in os.listdir(CONTENT):
        if re.match(r"^\d\d_", entry):
            shutil.rmtree(os.path.join(CONTENT, entry))
    plan = grades()
    for grade in range(1, 10):
        gdir = os.path.join(CONTENT, f"{grade - 1:02d}_grade_{grade}")
        module(gdir, f"Grade {grade}")
        for si, subject in enumerate(SUBJECTS):
            sdir = os.path.join(gdir, f"{si:02d}_{subject.lower()}")
            module(sdir, subject)
            lesson = LESSONS[(grade, subject)]
            ldir = os.path.join(sdir, "00_" + slug(lesson["name"]))
            write_json(os.path.join(ldir, "_metadata.json"), lesson_metadata(lesson))
            write_text(os.path.join(ldir, "page.qml"), pages.lesson_page(lesson))
            exercises = plan[grade][subject]
            for ei, ex in enumerate(exercises):
                edir = os.path.join(sdir, f"{ei + 1:02d}_{slug(ex['name'])}")
                write_json(os.path.join(edir, "_metadata.json"), exercise_metadata(ex))
                write_text(os.path.join(edir, "page.qml"), pages.exercise_page(ex["intro"]))
            qdir = os.path.join(sdir, f"{len(exercises) + 1:02d}_quiz")
            associations = []
            for ex in exercises:
                associations.append({"path": "Exercise: " + ex["name"], "difficulty": 2, "count": 1})
                associations.append({"path": "Exercise: " + ex["name"], "difficulty": 3, "count": 1})
            intro = f"Show what you learned about {subject.lower()} in Grade {grade}."
            write_json(os.path.join(qdir, "_metadata.json"), test_metadata(intro, associations))
            write_text(os.path.join(qdir, "page.qml"), pages.test_page(intro))
        edir = os.path.join(gdir, "03_exam")
        associations = [{"path": f"{subject} / Exercise: {ex['name']}", "difficulty": 3, "count": 1}
                        for subject in SUBJECTS for ex in plan[grade][subject]]
        intro = f"The Grade {grade} exam covers rhythm, melody and harmony."
        write_json(os.path.join(edir, "_metadata.json"), test_metadata(intro, associations, name="Exam"))
        write_text(os.path.join(edir, "page.qml"), pages.test_page(intro))
    final_module(os.path.join(CONTENT, "09_final_review"), module, write_json, write_text, exercise_metadata,
                 test_metadata, lesson_metadata)


if __name__ == "__main__":
    main()
