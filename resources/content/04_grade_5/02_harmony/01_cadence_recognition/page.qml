import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Does the phrase end with an authentic or a plagal cadence?"
}
