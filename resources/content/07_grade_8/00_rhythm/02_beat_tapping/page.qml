import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "[Tap the steady beat with Space|Clap the steady beat] while the rhythm pulls against it."
}
