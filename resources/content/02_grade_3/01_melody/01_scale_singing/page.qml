import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Sing the major scale, up from the tonic and back down."
}
