/*
 * Turns each key press into a tap on the started input it is attached to: a note C with no octave,
 * timed "now", followed by a NONE note.
 */
#include "keyboardnoteinputsource.h"

#include "debugging.h"
#include "noteinput.h"

namespace {
const char* const kModule = "qz-notein";
}

KeyboardNoteInputSource::KeyboardNoteInputSource(QObject* parent)
    : NoteInputSource(QStringLiteral("Keyboard"), parent)
{
}

void KeyboardNoteInputSource::keyPressEvent(QKeyEvent*)
{
    DLOG(DebugLevel, kModule, "new keyboard \"note\"");
    NoteInput* target = input();
    if (target == nullptr || !target->isStarted())
        return;
    // An octave of -1 and a time of -1.0 ask handleInput() to take the time from the input's
    // clock.
    target->handleInput(this, Pitch::C, -1, -1.0);
    // The tap may have completed the capture, which stops and detaches us.
    if (NoteInput* still = input())
        still->handleInput(this, Pitch::NONE, -1, -1.0);
}

void KeyboardNoteInputSource::onKeyPress(QKeyEvent* event)
{
    keyPressEvent(event);
}
