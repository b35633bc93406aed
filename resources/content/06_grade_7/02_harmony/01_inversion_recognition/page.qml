import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Which note of the dominant seventh is in the bass?"
}
