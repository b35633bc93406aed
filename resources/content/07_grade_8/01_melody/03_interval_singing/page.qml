import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Sing the pattern with its leap, up to an octave."
}
