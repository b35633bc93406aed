/*
 * Keeps a source's name and an atomic back pointer to the input it serves; on destruction the
 * source takes the pointer and unregisters from that input.
 */
#include "noteinputsource.h"

#include "noteinput.h"

NoteInputSource::NoteInputSource(const QString& name, QObject* parent)
    : QObject(parent)
    , m_name(name)
    , mp_input(nullptr)
{
}

NoteInputSource::~NoteInputSource()
{
    if (NoteInput* input = mp_input.exchange(nullptr))
        input->unregisterSource(this);
}

void NoteInputSource::releaseInput(NoteInput* input)
{
    // Leaves a pointer to a different input untouched, such as one that started the source since.
    mp_input.compare_exchange_strong(input, nullptr);
}
