import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "One last look at everything the course covered."
}
