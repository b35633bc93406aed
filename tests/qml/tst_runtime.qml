import QtQuick 2.12
import QtTest 1.12
import Arvolin 1.0

TestCase {
    id: testCase
    name: "Runtime"

    function creationError(text) {
        try {
            var object = Qt.createQmlObject(text, testCase, "created")
            object.destroy()
        } catch (e) {
            return e.qmlErrors.length > 0 ? e.qmlErrors[0].message : String(e)
        }
        return ""
    }

    function test_entries() {
        verify(runtime.globals !== null && runtime.globals !== undefined)
        verify(runtime.system !== null && runtime.system !== undefined)
        compare(runtime.system.platform, "mac")
        compare(runtime.globals.interactionEnabled, true)
    }

    function test_uncreatable_data() {
        return [
            { tag: "Score", text: "import Score 1.0; Score {}" },
            { tag: "Metronome", text: "import Arvolin 1.0; Metronome {}" }
        ]
    }

    function test_uncreatable(data) {
        compare(creationError(data.text), "A message")
    }

    function test_scoreProxyCreates() {
        var score = Qt.createQmlObject("import Arvolin 1.0; ScoreProxy { gmnCode: \"[ c1/4 d ]\" }",
                                       testCase, "created")
        verify(score)
        compare(score.noteCount, 2)
        compare(score.noteAtIndex(0), "C1")
        compare(score.playing, false)
        score.destroy()
    }

    SettingsProxy {
        id: settingsProxy
    }

    function test_settingsProxyGivesTheRuntimeSettings() {
        verify(runtime.settings)
        verify(settingsProxy.settings === runtime.settings)
        compare(settingsProxy.settings.input_default_clapping, runtime.settings.input_default_clapping)
    }

    function test_metronomeModes() {
        verify(Metronome.ModeTalking === 3)
        verify(Metronome.ModeNone === 0)
    }
}
