import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "The Grade 4 exam covers rhythm, melody and harmony."
}
