import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Which note of the major triad is in the bass?"
}
