import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Read the rhythm in 3/8 or 6/8, then [tap it with Space|clap it]."
}
