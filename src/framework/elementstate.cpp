/*
 * Converts element states to and from the names stored for them. Constructing a state attaches it
 * to its element, so the model can reach it from the element.
 */
#include "elementstate.h"

#include "debugging.h"

const char* const g_stateNames[] = {"NONE", "LOCKED", "UNLOCKED", "ABORTED", "COMPLETED", "INVALID", nullptr};

ElementState::ElementState(LmsElement* element)
    : mp_element(element)
{
    if (element)
        element->mp_state = this;
}

ElementState::~ElementState() = default;

const char* ElementState::stateToStr(state_e state)
{
    DASSERT(state >= NONE && state <= INVALID, "state out of range");
    if (state < NONE || state > INVALID)
        return g_stateNames[INVALID];
    return g_stateNames[state];
}

ElementState::state_e ElementState::strToState(const QString& name)
{
    // The null entry ends the table, and an entry's index is its enum value, from NONE at 0 to
    // INVALID at 5.
    for (int i = 0; g_stateNames[i]; ++i) {
        if (name.compare(QLatin1String(g_stateNames[i]), Qt::CaseInsensitive) == 0)
            return static_cast<state_e>(i);
    }
    return INVALID;
}
