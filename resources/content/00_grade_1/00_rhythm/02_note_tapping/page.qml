import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "[Tap Space|Clap] with every note you hear, as it sounds."
}
