/*
 * Holds an activity's numbered questions and picks questions for filters. Appending numbers a
 * question after the list's largest uid and binds it to the activity. Take unbinds a question and
 * forgets its selection time; remove and clear also delete. Selection sorts the matches least
 * recently selected first, with a random tie-break, and stamps the chosen ones in m_lastSelected,
 * so repeated calls rotate through the matches.
 */
#include "lmsplugins.h"
#include "lmsquestion.h"
#include "lmsquestionactivity.h"
#include "lmsquestionfilter.h"

#include <QRandomGenerator>
#include <QTime>

#include <algorithm>

using QuestionList = LmsQuestionActivity::QuestionList;

namespace {

// Selection's random numbers; reseeded by every new question list, so the
// sequence restarts from the time of day as each list is made.
QRandomGenerator& selectionRandom()
{
    static QRandomGenerator generator;
    return generator;
}

} // namespace

// A strict weak ordering for std::sort: never-selected entries first, then by time, then by random
// number.
bool questionSelectLessThan(const QuestionSelectEntry& a, const QuestionSelectEntry& b)
{
    // A question never selected counts as selected before any recorded time.
    if (a.lastSelected.isValid() != b.lastSelected.isValid())
        return !a.lastSelected.isValid();
    if (a.lastSelected != b.lastSelected)
        return a.lastSelected < b.lastSelected;
    return a.random < b.random;
}

QuestionList::QuestionList(LmsQuestionActivity* activity)
    : mp_activity(activity)
{
    // The seed is the seconds since midnight, 0 to 86399, so lists made within the same second
    // restart the same sequence.
    selectionRandom().seed(quint32(QTime(0, 0, 0, 0).secsTo(QTime::currentTime())));
}

QuestionList::~QuestionList()
{
    clear();
}

LmsQuestion* QuestionList::append(LmsQuestion* question)
{
    // A null or already held question comes back unchanged and keeps its uid.
    if (!question || m_questions.contains(question))
        return question;
    question->setActivity(nullptr);
    // The uid is taken before appending, so with uids 0, 1 and 4 held, the question gets 5.
    question->setUid(getNextUid());
    m_questions.append(question);
    question->setActivity(mp_activity);
    return question;
}

LmsQuestion* QuestionList::append()
{
    const QStringList types = LmsPlugins::getTypeList();
    if (types.isEmpty())
        return nullptr;
    LmsQuestion* question = new LmsQuestion(nullptr);
    question->setType(types.first());
    return append(question);
}

LmsQuestion* QuestionList::getQuestion(int index) const
{
    return index >= 0 && index < m_questions.count() ? m_questions.at(index) : nullptr;
}

int QuestionList::getNextUid() const
{
    int largest = -1;
    for (const LmsQuestion* question : m_questions)
        largest = qMax(largest, question->getUid());
    return largest + 1;
}

LmsQuestion* QuestionList::take(int index)
{
    // This also catches -1 from indexOf, so taking or removing a question not in the list returns
    // null and deletes nothing.
    if (index < 0 || index >= m_questions.count())
        return nullptr;
    LmsQuestion* question = m_questions.takeAt(index);
    // A later question at the same address must not inherit this one's time.
    m_lastSelected.remove(question);
    question->setActivity(nullptr);
    return question;
}

LmsQuestion* QuestionList::take(LmsQuestion* question)
{
    return take(m_questions.indexOf(question));
}

void QuestionList::remove(int index)
{
    delete take(index);
}

void QuestionList::remove(LmsQuestion* question)
{
    delete take(question);
}

void QuestionList::clear()
{
    QList<LmsQuestion*> questions;
    // The list is swapped out first, so it is already empty while its questions are detached and
    // deleted.
    questions.swap(m_questions);
    m_lastSelected.clear();
    for (LmsQuestion* question : qAsConst(questions)) {
        question->setActivity(nullptr);
        delete question;
    }
}

int QuestionList::getMatchesCount(const LmsQuestionFilter* filter) const
{
    if (!filter)
        return 0;
    return int(std::count_if(m_questions.cbegin(), m_questions.cend(),
                             [filter](const LmsQuestion* question) { return question->matchFilter(filter); }));
}

QList<LmsQuestion*> QuestionList::getAllMatchedQuestions(const LmsQuestionFilter* filter) const
{
    QList<LmsQuestion*> matches;
    if (!filter)
        return matches;
    for (LmsQuestion* question : m_questions) {
        if (question->matchFilter(filter))
            matches.append(question);
    }
    return matches;
}

QList<LmsQuestion*> QuestionList::selectQuestions(const LmsQuestionFilter* filter)
{
    QList<LmsQuestion*> selected;
    if (!filter)
        return selected;
    QList<QuestionSelectEntry> entries;
    for (LmsQuestion* question : getAllMatchedQuestions(filter)) {
        QuestionSelectEntry entry;
        entry.question = question;
        entry.lastSelected = m_lastSelected.value(question);
        // bounded gives 0 to RAND_MAX - 1; the number only breaks ties between equal times.
        entry.random = int(selectionRandom().bounded(RAND_MAX));
        entries.append(entry);
    }
    std::sort(entries.begin(), entries.end(), questionSelectLessThan);

    // This is one for a uid filter; zero or less selects nothing, and fewer matches than count
    // returns every match.
    const int count = filter->getCount();
    // Every question chosen in one call shares this stamp. Example: A never selected, B stamped
    // earlier, count 1 returns A; the next call returns B.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count && i < entries.count(); ++i) {
        m_lastSelected.insert(entries.at(i).question, now);
        selected.append(entries.at(i).question);
    }
    return selected;
}
