#ifndef KEYBOARDNOTEINPUTSOURCE_H
#define KEYBOARDNOTEINPUTSOURCE_H

#include "noteinputsource.h"

class QKeyEvent;

// Taps on the keyboard (or the screen): each one is a note at "now" by the
// input's clock. Its pitch means nothing; clapping grades rhythm only.
class KeyboardNoteInputSource : public NoteInputSource
{
    Q_OBJECT

public:
    explicit KeyboardNoteInputSource(QObject* parent = nullptr);

    // Any key event, or none.
    virtual void keyPressEvent(QKeyEvent* event);

public slots:
    void onKeyPress(QKeyEvent* event);
};

#endif // KEYBOARDNOTEINPUTSOURCE_H
