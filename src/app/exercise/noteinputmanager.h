#ifndef NOTEINPUTMANAGER_H
#define NOTEINPUTMANAGER_H

#include <QMap>
#include <QObject>
#include <QString>

class KeyboardNoteInputSource;
class MicNoteInputSource;
class NoteInput;
class NoteInputSource;
class PitchDetector;

// Builds the note sources and the three inputs (clapping, playing, singing)
// once at start-up; they live to the end of the process and are shared by
// every question engine.
class NoteInputManager : public QObject
{
    Q_OBJECT

public:
    // Bit flags of source kinds.
    enum SourceType {
        SourceMicrophone = 2,
        SourceKeyboard = 4,
        SourceMidi = 16
    };

    static NoteInputManager* getInstance();

    // Builds the sources and inputs; a second call keeps the first ones.
    bool initialize();

    // A new detector for the microphone; the caller owns it.
    PitchDetector* createPitchDetector();
    // A new input with the microphone source (flag 2), then the keyboard
    // source (flag 4) registered.
    NoteInput* createNoteInput(int flags);

    NoteInputSource* getSourceByType(SourceType type) const;
    int getTypeBySource(NoteInputSource* source) const;
    // "clapping", "singing" or "playing", in any case.
    NoteInput* getInputByName(const QString& name) const;

    void initKeyboardInputSource();
    void initMidiInputSource();
    void initClappingInput();
    void initPlayingInput();
    void initSingingInput();

    MicNoteInputSource* micSource() const { return mp_micSource; }
    KeyboardNoteInputSource* keyboardSource() const { return mp_keyboardSource; }
    NoteInput* clappingInput() const { return mp_clappingInput; }
    NoteInput* playingInput() const { return mp_playingInput; }
    NoteInput* singingInput() const { return mp_singingInput; }

private:
    NoteInputManager();

    void initMicInputSource();

    static NoteInputManager* mp_instance;

    bool m_initialized = false;
    MicNoteInputSource* mp_micSource = nullptr;
    KeyboardNoteInputSource* mp_keyboardSource = nullptr;
    NoteInputSource* mp_midiSource = nullptr;
    QMap<SourceType, NoteInputSource*> m_sourceMap;
    NoteInput* mp_clappingInput = nullptr;
    NoteInput* mp_playingInput = nullptr;
    NoteInput* mp_singingInput = nullptr;
};

#endif // NOTEINPUTMANAGER_H
