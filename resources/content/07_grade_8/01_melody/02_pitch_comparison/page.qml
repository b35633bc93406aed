import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Higher, lower or the same, even across a wide range?"
}
