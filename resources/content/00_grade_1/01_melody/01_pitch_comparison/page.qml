import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Is the second note higher or lower than the first?"
}
