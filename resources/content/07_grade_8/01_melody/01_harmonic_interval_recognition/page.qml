import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Both notes sound together: which interval is it?"
}
