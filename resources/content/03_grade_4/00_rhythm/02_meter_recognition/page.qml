import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Listen for the strong beats: is the music in 2, 3 or 4?"
}
