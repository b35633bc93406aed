import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Read the rhythm with its dotted notes and rests, then [tap it with Space|clap it]."
}
