import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Does the melody move by step, by skip, or repeat its note?"
}
