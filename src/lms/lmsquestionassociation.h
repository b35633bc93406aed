#ifndef LMSQUESTIONASSOCIATION_H
#define LMSQUESTIONASSOCIATION_H

class LmsQuestionActivity;
class LmsQuestionFilter;

// Draws questions from a source activity through a filter it owns.
class LmsQuestionAssociation
{
public:
    LmsQuestionAssociation() = default;
    ~LmsQuestionAssociation();
    LmsQuestionAssociation(const LmsQuestionAssociation&) = delete;
    LmsQuestionAssociation& operator=(const LmsQuestionAssociation&) = delete;

    LmsQuestionActivity* getSource() const { return mp_source; }
    void setSource(LmsQuestionActivity* source) { mp_source = source; }
    LmsQuestionFilter* getFilter() const { return mp_filter; }
    // Takes ownership; a different filter held before is deleted.
    void setFilter(LmsQuestionFilter* filter);

    LmsQuestionAssociation* getCopy() const;
    void assign(const LmsQuestionAssociation* other);

private:
    LmsQuestionActivity* mp_source = nullptr;
    LmsQuestionFilter* mp_filter = nullptr;
};

#endif // LMSQUESTIONASSOCIATION_H
