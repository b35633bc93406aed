import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Sing the minor scale in its harmonic or melodic form."
}
