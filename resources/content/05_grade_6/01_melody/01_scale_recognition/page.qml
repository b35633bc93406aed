import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Which form of the minor scale do you hear?"
}
