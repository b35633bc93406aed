.pragma library

// How a run of questions is marked. The facades store whatever mark a page
// hands them; every question page takes it from here.

// A run passes, and completes its activity, with at least this mark.
var passMark = 0.6

// Quizzes and exams count the first attempt of every question.
var testsAllowRetry = false

// The activity's mark: the mean of its questions' outcomes, 0 without any.
function activityMark(outcomes) {
    if (outcomes.length === 0)
        return 0
    var sum = 0
    for (var i = 0; i < outcomes.length; ++i)
        sum += outcomes[i]
    return sum / outcomes.length
}

function passes(mark) {
    return mark >= passMark
}

// A whole percentage for display.
function percent(mark) {
    return Math.round(mark * 100)
}
