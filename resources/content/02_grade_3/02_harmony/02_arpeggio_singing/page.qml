import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Sing the major and minor triads of the key, up and down."
}
