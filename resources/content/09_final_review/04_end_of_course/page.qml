import "qrc:/qml/components"

EndOfCoursePage {
}
