import "qrc:/qml/components"

QuestionRunner {
}
