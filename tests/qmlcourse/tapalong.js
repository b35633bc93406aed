// Taps Space along with an imitation question whose answer is a note on
// every beat. The dummy device keeps its own time, which falls behind the
// wall clock on a loaded machine: the beats of the capture's count-in,
// dated as they arrive, give the pace and the start of the taps.

function listen(engine) {
    var recorder = { beats: [] }
    recorder.restart = function() { recorder.beats = [] }
    recorder.beat = function() { recorder.beats.push(Date.now()) }
    recorder.stop = function() {
        engine.captureBegin.disconnect(recorder.restart)
        engine.countInBeat.disconnect(recorder.beat)
    }
    engine.captureBegin.connect(recorder.restart)
    engine.countInBeat.connect(recorder.beat)
    return recorder
}

// Call once the engine's userInputBegin has come.
function tapBeats(testCase, runner, recorder) {
    var answer = runner.engine.answerScore
    var beats = recorder.beats
    var beat = 60000 / answer.tempo
    var start = Date.now()
    if (beats.length >= 2) {
        beat = (beats[beats.length - 1] - beats[0]) / (beats.length - 1)
        start = beats[beats.length - 1] + beat
    }
    for (var note = 0; note < answer.noteCount; ++note) {
        var due = start + note * beat
        var now = Date.now()
        if (due > now)
            testCase.wait(due - now)
        // A loaded machine can fall behind: a tap after the turn would press the focused button.
        if (runner.phase !== "yourTurn")
            break
        testCase.keyClick(Qt.Key_Space)
    }
}
