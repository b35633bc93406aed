.pragma library

// The grades the question engine gives each expected note (its accuracy
// values, in their order), put in words so colour is never the only signal.
var perfect = 1
var wrong = 10

var outcomeNames = ["", "perfect", "a little early", "a little late", "very early", "very late", "a little low",
                    "a little high", "very low", "very high", "wrong or missed", "not graded", ""]
// What each grade earns: a near miss earns part of the note.
var outcomeMarks = [0, 1, 0.75, 0.75, 0.5, 0.5, 0.75, 0.75, 0.5, 0.5, 0, 0, 0]

function outcomeName(outcome) {
    var name = outcomeNames[outcome]
    return name !== undefined ? name : ""
}

function isCorrect(outcome) {
    return outcome === perfect
}

// "right", "close" (part of the note earned) or "wrong".
function level(outcome) {
    var mark = outcomeMarks[outcome]
    if (mark === undefined || mark === 0)
        return "wrong"
    return mark === 1 ? "right" : "close"
}

function levelSymbol(outcome) {
    switch (level(outcome)) {
    case "right": return "\u2713"
    case "close": return "\u2248"
    default: return "\u2717"
    }
}

// The grading colours: right in green and wrong in red, a near miss in amber
// between them; apart from the notes (black on the score's white paper) and
// from each other, and readable on a light or a dark window.
function correctColour(darkWindow) {
    return darkWindow ? "#5fd35f" : "#1a7a1a"
}

function closeColour(darkWindow) {
    return darkWindow ? "#ffc94d" : "#8a5200"
}

function wrongColour(darkWindow) {
    return darkWindow ? "#ff8a80" : "#c62828"
}

function levelColour(outcome, darkWindow) {
    switch (level(outcome)) {
    case "right": return correctColour(darkWindow)
    case "close": return closeColour(darkWindow)
    default: return wrongColour(darkWindow)
    }
}

// A window colour darker than mid grey.
function isDark(windowColour) {
    return 0.299 * windowColour.r + 0.587 * windowColour.g + 0.114 * windowColour.b < 0.5
}
