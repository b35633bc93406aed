import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Keep the beat steady while the rhythm pulls against it."
}
