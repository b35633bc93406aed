import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Listen to the longer melody in a minor key, then sing it back."
}
