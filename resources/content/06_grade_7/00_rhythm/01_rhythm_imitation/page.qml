import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Listen to the rhythm in 9/8, 12/8 or with triplets, then [tap it with Space|clap it]."
}
