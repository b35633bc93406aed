import QtQuick 2.12
import Lessons 1.0

ExercisePage {
    instruction: "Keep [tapping the steady beat with Space|clapping the steady beat] while the melody moves around it."
}
