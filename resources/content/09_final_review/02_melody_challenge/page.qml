import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Listen to the melody, then play it back on your instrument."
}
