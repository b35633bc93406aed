import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Is the second note a second or a third away from the first?"
}
