import QtQuick 2.12
import "../components"

// The page of an exercise or a test: the question runner takes its questions.
QuestionRunner {
}
