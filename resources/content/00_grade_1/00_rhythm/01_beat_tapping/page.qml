import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Listen to the rhythm and [tap the steady beat with Space|clap the steady beat]."
}
