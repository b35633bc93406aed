#pragma once

// What the question-engine benchmarks share: a private JACK dummy server, the audio layer, the
// synthesiser, the note inputs with taps from the keyboard, and the question score.

#include "audio.h"
#include "jackdummyserver.h"
#include "keyboardnoteinputsource.h"
#include "midisynth.h"
#include "noteinput.h"
#include "noteinputmanager.h"
#include "score.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

// The running server of the benchmarks.
inline JackDummyServer*& engineBenchServer()
{
    static JackDummyServer* server = nullptr;
    return server;
}

// A server of another period in place of the running one; false, with the
// reason, when it does not come up.
inline bool restartEngineBenchServer(int period, QString* reason)
{
    JackDummyServer* server = engineBenchServer();
    server->stop();
    if (!server->start(false, reason, 2, period))
        return false;
    if (!Audio::initialize()) {
        *reason = QStringLiteral("audio could not be initialised");
        return false;
    }
    return true;
}

// Sets everything up, runs the benchmarks with *question set, and tears the audio down.
inline int runEngineBenchmarks(int argc, char** argv, const char* gmn, int notes, Score** question)
{
    JackDummyServer server;
    engineBenchServer() = &server;
    QString reason;
    if (!server.start(false, &reason)) {
        fprintf(stderr, "no JACK dummy server: %s\n", qPrintable(reason));
        return 1;
    }
    if (!Audio::initialize()) {
        fprintf(stderr, "audio could not be initialised\n");
        return 1;
    }
    const QString soundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (QFile::exists(soundfont))
        MidiSynth::instance()->initialize(soundfont);
    NoteInputManager* manager = NoteInputManager::getInstance();
    manager->initialize();
    manager->clappingInput()->setActiveSource(manager->keyboardSource());

    std::unique_ptr<Score> score(new Score);
    if (!score->setGMNCode(gmn) || score->noteInfoList().size() != notes) {
        fprintf(stderr, "question not read as %d notes\n", notes);
        return 1;
    }
    *question = score.get();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Audio::terminate();
    return 0;
}
