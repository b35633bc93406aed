import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Listen to the rhythm in 5/8, 7/8 or changing meters, then [tap it with Space|clap it]."
}
