#ifndef BRISOLGUIDOSCOREBROWSER_H
#define BRISOLGUIDOSCOREBROWSER_H

#include "armusic.h"
#include "score.h"
#include "timeunwrap.h"

#include <QList>

// Walks the parsed music and fills in pitch and octave of the note list made
// from the voice map, entry by entry; a note tied to the same pitch before it
// becomes a silent continuation (NONE).
class BrisolGuidoScoreBrowser : public TimeUnwrap
{
public:
    explicit BrisolGuidoScoreBrowser(QList<Score::NoteInfo>& notes);
    ~BrisolGuidoScoreBrowser() override;

    void Event(const ARMusicalObject* object, EventType type) override;
    void Note(const ARMusicalObject* object) override;
    void Rest(const ARMusicalObject* object) override;

private:
    QList<Score::NoteInfo>& m_notes;
    int m_count = 0;
    int m_tie = 0;
    Pitch::Note m_tiedPitch = Pitch::NONE;
};

// -8 without music handle; 0 otherwise (nothing walked when the handle holds no music).
int BrisolGuidoGetNotes(const NodeAR* ar, QList<Score::NoteInfo>& notes);

#endif // BRISOLGUIDOSCOREBROWSER_H
