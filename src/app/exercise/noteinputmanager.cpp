/*
 * Process-wide builder of the note sources and inputs. initialize() creates the microphone and
 * keyboard sources, then the three inputs registered with them, makes the clapping input the
 * microphone's tap input and records the sources by type. Each init step creates its object only
 * if it is absent, and m_initialized turns later initialize() calls into no-ops.
 */
#include "noteinputmanager.h"

#include "debugging.h"
#include "detectorfactory.h"
#include "keyboardnoteinputsource.h"
#include "micnoteinputsource.h"
#include "noteinput.h"
#include "pitchdetector.h"

NoteInputManager* NoteInputManager::mp_instance = nullptr;

NoteInputManager::NoteInputManager() = default;

NoteInputManager* NoteInputManager::getInstance()
{
    if (mp_instance == nullptr)
        mp_instance = new NoteInputManager;
    return mp_instance;
}

bool NoteInputManager::initialize()
{
    // Engines hold the inputs and sources; they are never rebuilt.
    if (m_initialized)
        return true;
    // Sources come first because createNoteInput() registers only sources that already exist.
    initMicInputSource();
    initKeyboardInputSource();
    initMidiInputSource();
    initClappingInput();
    initPlayingInput();
    initSingingInput();
    // Claps into the microphone have no pitch to detect, only onsets.
    mp_micSource->setTapInput(mp_clappingInput);
    m_sourceMap.insert(SourceMicrophone, mp_micSource);
    m_sourceMap.insert(SourceKeyboard, mp_keyboardSource);
    // The MIDI entry is stored as null, so getSourceByType(SourceMidi) returns null.
    m_sourceMap.insert(SourceMidi, mp_midiSource);
    m_initialized = true;
    return true;
}

PitchDetector* NoteInputManager::createPitchDetector()
{
    return DetectorFactory::createPitchDetector();
}

NoteInput* NoteInputManager::createNoteInput(int flags)
{
    auto* input = new NoteInput;
    // The microphone is registered first, so it is the active source of an input that has both,
    // the clapping input among them.
    if ((flags & SourceMicrophone) && mp_micSource)
        input->registerSource(mp_micSource);
    if ((flags & SourceKeyboard) && mp_keyboardSource)
        input->registerSource(mp_keyboardSource);
    return input;
}

NoteInputSource* NoteInputManager::getSourceByType(SourceType type) const
{
    return m_sourceMap.value(type, nullptr);
}

int NoteInputManager::getTypeBySource(NoteInputSource* source) const
{
    // Keys are searched in order 2, 4, 16. An unknown source gives 0, and a null source gives 16,
    // because only the MIDI entry holds null.
    return int(m_sourceMap.key(source, SourceType(0)));
}

NoteInput* NoteInputManager::getInputByName(const QString& name) const
{
    const QString lower = name.toLower();
    // Lowered first, so "Clapping" matches as well.
    if (lower == QLatin1String("clapping"))
        return mp_clappingInput;
    if (lower == QLatin1String("singing"))
        return mp_singingInput;
    if (lower == QLatin1String("playing"))
        return mp_playingInput;
    DASSERT(0, nullptr);
    return nullptr;
}

void NoteInputManager::initMicInputSource()
{
    if (mp_micSource == nullptr)
        mp_micSource = new MicNoteInputSource(createPitchDetector());
}

void NoteInputManager::initKeyboardInputSource()
{
    if (mp_keyboardSource == nullptr)
        mp_keyboardSource = new KeyboardNoteInputSource;
}

void NoteInputManager::initMidiInputSource()
{
    mp_midiSource = nullptr;
}

void NoteInputManager::initClappingInput()
{
    if (mp_clappingInput == nullptr)
        mp_clappingInput = createNoteInput(SourceMicrophone | SourceKeyboard);
}

void NoteInputManager::initPlayingInput()
{
    if (mp_playingInput == nullptr)
        mp_playingInput = createNoteInput(SourceMicrophone);
}

void NoteInputManager::initSingingInput()
{
    if (mp_singingInput == nullptr)
        mp_singingInput = createNoteInput(SourceMicrophone);
}
