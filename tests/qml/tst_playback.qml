import QtQuick 2.12
import QtTest 1.12
import Arvolin 1.0

TestCase {
    id: testCase
    name: "Playback"

    MediaProxy {
        id: media
    }

    ScoreProxy {
        id: score
        gmnCode: "[ \\tempo<\"240\"> c1/8 d e f ]"
    }

    SignalSpy {
        id: lockSpy
        target: runtime.globals
        signalName: "interactionEnabledUpdated"
    }

    function init() {
        if (!testDeviceAvailable)
            skip("no audio device")
        lockSpy.clear()
    }

    function test_mediaHoldsTheLockWhileItPlays() {
        media.playFile(testSoundPath)
        verify(media.playing)
        verify(!runtime.globals.interactionEnabled)
        tryCompare(media, "playing", false, 10000)
        verify(runtime.globals.interactionEnabled)
        compare(lockSpy.count, 2)
    }

    function test_scoreHoldsTheLockWhileItPlays() {
        verify(score.play())
        verify(!score.play())
        verify(score.playing)
        verify(!runtime.globals.interactionEnabled)
        tryCompare(score, "playing", false, 10000)
        verify(runtime.globals.interactionEnabled)
        compare(lockSpy.count, 2)
    }
}
