import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Listen to the rhythm with sixteenths and syncopation, then [tap it with Space|clap it]."
}
