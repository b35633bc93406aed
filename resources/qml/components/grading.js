.pragma library

// The grades the question engine gives each expected note (its accuracy
// values, in their order), put in words so colour is never the only signal.
var perfect = 1
var wrong = 10

var outcomeNames = ["", "perfect", "early", "late", "very early", "very late", "low", "high",
                    "very low", "very high", "wrong or missed", "not graded", ""]

function outcomeName(outcome) {
    var name = outcomeNames[outcome]
    return name !== undefined ? name : ""
}

function isCorrect(outcome) {
    return outcome === perfect
}

// The grading colours: apart from the notes (black on the score's white
// paper) and from each other, and readable on a light or a dark window.
function correctColour(darkWindow) {
    return darkWindow ? "#5fd35f" : "#1a7a1a"
}

function wrongColour(darkWindow) {
    return darkWindow ? "#ff8a80" : "#c62828"
}

// A window colour darker than mid grey.
function isDark(windowColour) {
    return 0.299 * windowColour.r + 0.587 * windowColour.g + 0.114 * windowColour.b < 0.5
}
