import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Read the rhythm, wait for the count-in, then [tap it with Space|clap it]."
}
