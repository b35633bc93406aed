#include "brisolguidoscorebrowser.h"

#include "arnote.h"
#include "debugging.h"

namespace {

const char* const kNames[12] = { "c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b" };

} // namespace

BrisolGuidoScoreBrowser::BrisolGuidoScoreBrowser(QList<Score::NoteInfo>& notes)
    : m_notes(notes)
{
}

BrisolGuidoScoreBrowser::~BrisolGuidoScoreBrowser() = default;

void BrisolGuidoScoreBrowser::Event(const ARMusicalObject*, EventType type)
{
    if (type == kTie)
        m_tie = 1;
}

void BrisolGuidoScoreBrowser::Rest(const ARMusicalObject* object)
{
    // The note list is made from the voice map of voice 1 only.
    if (object->getVoice() != 1 || m_count >= m_notes.size())
        return;
    Score::NoteInfo& entry = m_notes[m_count];
    entry.note = Pitch::NONE;
    entry.octave = 0;
    ++m_count;
}

void BrisolGuidoScoreBrowser::Note(const ARMusicalObject* object)
{
    const ARNote* arNote = dynamic_cast<const ARNote*>(object);
    if (!arNote || arNote->isEmptyEvent() || arNote->getVoice() != 1)
        return;
    if (m_count >= m_notes.size()) {
        DLOG(FatalLevel, "score", "note/octave list exceeds offset list (%d >= %d)", m_count,
             int(m_notes.size()));
        return;
    }

    int row = -1;
    for (int i = 0; i < 12; ++i) {
        if (arNote->getName() == kNames[i]) {
            row = i;
            break;
        }
    }
    Pitch::Note note = Pitch::NONE;
    int octaveShift = 0;
    if (row >= 0) {
        const int semitones = row + arNote->getAccidentals();
        int pitchClass = semitones % 12;
        if (pitchClass < 0)
            pitchClass += 12;
        note = Pitch::Note(pitchClass);
        // "ces1" sounds as the B of octave 0 and "his1" as the C of octave 2:
        // an accidental that crosses the octave boundary moves the octave too.
        octaveShift = (semitones - pitchClass) / 12;
    }
    DASSERT(note != Pitch::NONE, nullptr);

    if (m_tie) {
        // A note that no tie reaches from before starts a tie of its own, even
        // right after another tie on the same pitch.
        if (m_tiedPitch == Pitch::NONE || !arNote->tiedFromPrevious())
            m_tiedPitch = note;
        else if (m_tiedPitch == note)
            note = Pitch::NONE;  // the tied continuation sounds as the note before it
        else
            m_tiedPitch = Pitch::NONE;
        m_tie = 0;
    } else {
        m_tiedPitch = Pitch::NONE;
    }

    Score::NoteInfo& entry = m_notes[m_count];
    entry.note = note;
    entry.octave = arNote->getOctave() + octaveShift;
    ++m_count;
}

int BrisolGuidoGetNotes(const NodeAR* ar, QList<Score::NoteInfo>& notes)
{
    if (!ar || !ar->armusic)
        return guidoErrInvalidHandle;
    BrisolGuidoScoreBrowser browser(notes);
    ar->armusic->goThrough(&browser);
    return 0;
}
