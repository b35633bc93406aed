import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Listen to the rhythm, then [tap it back with Space|clap it back] after the count-in."
}
