import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Show what you learned about harmony in Grade 4."
}
