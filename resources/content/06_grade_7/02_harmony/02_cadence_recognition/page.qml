import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Which cadence ends the phrase?"
}
