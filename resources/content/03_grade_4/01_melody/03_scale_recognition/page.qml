import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Is the scale major or natural minor?"
}
