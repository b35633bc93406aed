import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Do you hear one note or a major triad?"
}
