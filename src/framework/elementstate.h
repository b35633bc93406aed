#ifndef ELEMENTSTATE_H
#define ELEMENTSTATE_H

#include "lmselement.h"

#include <QString>

// The learning state of one course element, attached to it at construction.
// The element never deletes it: attachments live as long as the course.
class ElementState : public LmsElement::State
{
public:
    enum state_e {
        NONE = 0,
        LOCKED = 1,
        UNLOCKED = 2,
        ABORTED = 3,
        COMPLETED = 4,
        INVALID = 5
    };

    explicit ElementState(LmsElement* element);
    ~ElementState() override;

    state_e getState() const { return m_state; }
    void setState(state_e state) { m_state = state; }
    LmsElement* getParentElement() const { return mp_element; }

    // The names stored in element_state.state.
    static const char* stateToStr(state_e state);
    // Case-insensitive; INVALID for any other text.
    static state_e strToState(const QString& name);

private:
    state_e m_state = INVALID;
    LmsElement* mp_element;
};

extern const char* const g_stateNames[];

#endif // ELEMENTSTATE_H
