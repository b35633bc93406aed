"""The page.qml of each activity: lessons carry their own text and examples; the others are thin."""

import json


def q(text):
    return json.dumps(text, ensure_ascii=False)


def lesson_page(lesson):
    paragraphs = ",\n        ".join(q(p) for p in lesson["text"])
    examples = ",\n        ".join("{ caption: %s, gmn: %s }" % (q(e["caption"]), q(e["gmn"])) for e in lesson["examples"])
    return f"""import QtQuick 2.12
import Lessons 1.0

LessonPage {{
    title: {q(lesson["name"])}
    paragraphs: [
        {paragraphs}
    ]
    examples: [
        {examples}
    ]
    listenFor: {q(lesson["listen"])}
    nextUp: {q(lesson["next"])}
}}
"""


def exercise_page(instruction):
    """The activity's instruction shows on its start page; each question carries its own beside it."""
    return f"""import QtQuick 2.12
import Lessons 1.0

ExercisePage {{
    instruction: {q(instruction)}
}}
"""


def test_page(intro):
    return exercise_page(intro)


def end_page():
    return """import QtQuick 2.12
import Lessons 1.0

EndOfCoursePage {
}
"""
