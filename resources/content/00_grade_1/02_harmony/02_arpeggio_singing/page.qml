import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Sing the notes of the major triad one after another."
}
