import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Listen to the tune on the first five degrees, then sing it back."
}
