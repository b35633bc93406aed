import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Which kind of triad do you hear?"
}
