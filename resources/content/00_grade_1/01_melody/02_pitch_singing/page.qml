import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Listen to the short tune, then sing it back."
}
