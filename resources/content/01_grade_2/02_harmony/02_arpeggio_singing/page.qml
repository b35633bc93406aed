import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Sing the major or minor triad one note after another."
}
