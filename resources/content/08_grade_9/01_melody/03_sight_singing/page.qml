import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Read the minor melody. You hear only the tonic: then sing it."
}
