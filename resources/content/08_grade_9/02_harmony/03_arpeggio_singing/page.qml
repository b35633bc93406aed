import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Sing the seventh chords one note after another."
}
