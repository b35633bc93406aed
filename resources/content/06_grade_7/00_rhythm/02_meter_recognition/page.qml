import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Simple or compound: which meter do you hear?"
}
