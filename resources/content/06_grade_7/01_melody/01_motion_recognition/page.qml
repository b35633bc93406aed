import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Does the melody stay in its key or move to the dominant key?"
}
