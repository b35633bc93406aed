import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Triads and sevenths: which note is in the bass?"
}
