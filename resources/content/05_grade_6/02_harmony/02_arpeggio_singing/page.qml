import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Sing diminished and augmented triads and the dominant seventh."
}
