import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "After the tonic chord: is the next chord the tonic or the dominant?"
}
