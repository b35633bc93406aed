import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "[Tap Space on|Clap] every note of the music in compound time."
}
