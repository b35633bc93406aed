#ifndef MIDISYNTH_H
#define MIDISYNTH_H

#include <QString>

class AudioBuffer;
class MidiSynthPrivate;

// Renders standard MIDI files through one General MIDI soundfont, as fast as
// the CPU allows, into 16-bit stereo 44100 Hz audio. Process-wide: the
// soundfont is loaded once at start-up and every score shares the synthesiser.
// Initialisation and renderings are serialised, so any thread may render.
class MidiSynth
{
public:
    enum Status {
        StatusSuccess = 0,
        StatusNotInitialized = 1,
        StatusNotSoundfont = 3,
        StatusFailure = 4
    };

    static MidiSynth* instance();

    virtual ~MidiSynth();

    // 0, StatusNotSoundfont or StatusFailure. A failed load keeps whatever
    // soundfont was loaded before.
    int initialize(const QString& soundfontPath);

    // Appends the rendering of the whole file to buffer (2 channels, 44100 Hz),
    // a whole number of periods, ending within one period of the file's last
    // tick. When the synthesiser fails while writing, the periods rendered so
    // far, the failed one included, are appended before 4 is returned; other
    // failures leave the buffer as it was.
    int renderToAudioBuffer(const QString& midiPath, AudioBuffer& buffer);

    // The same into a file through FluidSynth's file renderer.
    int renderToPcmFile(const QString& midiPath, const QString& pcmPath);

    // Leaves a player playing the file, for callers that drive the synthesiser
    // themselves; cleanup() deletes it.
    int prepare(const QString& midiPath);
    void cleanup();

private:
    MidiSynth();
    MidiSynth(const MidiSynth&) = delete;
    MidiSynth& operator=(const MidiSynth&) = delete;

    MidiSynthPrivate* mp_d;
};

#endif // MIDISYNTH_H
