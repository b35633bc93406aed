import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Read the rhythm with dotted eighths and syncopation, then [tap it with Space|clap it]."
}
