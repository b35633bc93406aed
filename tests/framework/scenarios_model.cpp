/*
 * Drives the framework model through login, progress cascades, database faults, next-activity
 * searches and observer notifications on a fixture course of two grades. After each step it checks
 * the states in memory, the stored rows, the journal and the log. The scenario helpers set up the
 * framework, the course and the user. The local helpers turn element paths into elements and
 * render states and journal entries as string lists, so whole snapshots compare at once. Cleanup
 * fails any test that leaves a framework assertion untaken, so a test that expects one must take
 * it straight away.
 */
#include "scenarios.h"

#include "frameworkmanager.h"
#include "frameworkmodel.h"
#include "lmsactivityelement.h"
#include "lmscourse.h"

#include <QtTest>

#include <utility>

using namespace scenario;
using didevevu::Database;

namespace {

// Must match the fixture's tree in pre-order, parents before children, because statesWith and
// arrange walk this list and their output is compared with statesInPreOrder. The first entry, the
// empty path, is the course itself, which has a stored row like any other element.
const QStringList kPreOrder = {
    "",
    "grade1",
    "grade1/rhythm",
    "grade1/rhythm/intro",
    "grade1/rhythm/clap",
    "grade1/rhythm/quiz",
    "grade1/melody",
    "grade1/melody/steps",
    "grade1/melody/quiz",
    "grade1/exam",
    "grade2",
    "grade2/rhythm",
    "grade2/rhythm/syncopation",
    "grade2/rhythm/quiz",
    "grade2/harmony",
    "grade2/harmony/chords",
    "grade2/harmony/cadences",
    "grade2/harmony/inversions",
};

// Every element of the fixture in pre-order, LOCKED unless listed.
QStringList statesWith(const QMap<QString, QString>& states)
{
    // Builds "path=STATE" lines. For example, {"grade1": "UNLOCKED"} yields "=LOCKED",
    // "grade1=UNLOCKED", "grade1/rhythm=LOCKED" and so on for all 18 paths.
    QStringList result;
    for (const QString& path : kPreOrder)
        result.append(path + '=' + states.value(path, "LOCKED"));
    return result;
}

// The states that login leaves on a fresh progress record: the first grade, both of its subjects
// and each subject's first activity are open. The course, grade1/exam and all of grade2 stay
// LOCKED.
const QMap<QString, QString> kFirstLogin = {
    {"grade1", "UNLOCKED"},        {"grade1/rhythm", "UNLOCKED"},       {"grade1/rhythm/intro", "UNLOCKED"},
    {"grade1/melody", "UNLOCKED"}, {"grade1/melody/steps", "UNLOCKED"},
};

LmsActivityElement* activity(const QString& path)
{
    // Yields null when the path names a module rather than an activity.
    return dynamic_cast<LmsActivityElement*>(element(path));
}

int setState(const QString& path, ElementState::state_e state)
{
    // Goes through the model, so the change is stored, journalled and cascaded. The RC code comes
    // back as an int so it can be compared with int(RC_...).
    return model()->setElementState(element(path), state);
}

// Sets states in memory only, for the searches that never write.
void arrange(const QMap<QString, QString>& states)
{
    // Writes every listed path, not just the named ones, so each call fully replaces the previous
    // arrangement. Nothing reaches the database, so stored rows and the journal are untouched.
    for (const QString& path : kPreOrder)
        static_cast<ElementState*>(element(path)->mp_state)
            ->setState(ElementState::strToState(states.value(path, "LOCKED")));
}

// The journal's element-state and context entries as "kind path state".
QStringList journalSince(int firstId)
{
    // Reads user 1's journal and keeps the entries whose id is at least firstId. Passing
    // lastJournalId() + 1 therefore yields only what the steps after that call wrote.
    QList<Database::JournalEntry> entries;
    db()->getJournalEntries(1, entries);
    QStringList result;
    for (const Database::JournalEntry& entry : entries) {
        if (entry.id < firstId)
            continue;
        // Any entry that is not a context entry is read as an element-state entry with "path" and
        // "state" fields.
        const QJsonObject json = QJsonDocument::fromJson(entry.json.toUtf8()).object();
        if (entry.type == Database::JournalTypeContext)
            result.append("context " + json.value("currentPath").toString());
        else
            result.append(json.value("path").toString() + ' ' + json.value("state").toString());
    }
    return result;
}

int lastJournalId()
{
    // The single max(id) row comes back as a string. Its integer is compared before and after a
    // step to show the step journalled nothing.
    const QStringList id = rows(db()->getDb(), "SELECT max(id) FROM journal");
    return id.value(0).toInt();
}

} // namespace

// A framework assertion raised during a test and not taken by that test fails here.
void ModelScenarios::cleanup()
{
    QCOMPARE(asserts().take(), QStringList());
}

void ModelScenarios::firstLogin()
{
    QVERIFY(initFramework());
    QVERIFY(loadFixtureCourse());
    // Journaling is turned on before login so that the rows created for the new user are recorded
    // too.
    db()->m_journaling = true;
    QVERIFY(loginUser());

    QCOMPARE(storedStates(), statesWith(kFirstLogin));
    QCOMPARE(statesInPreOrder(), statesWith(kFirstLogin));

    // Login first stores all 18 elements as LOCKED and then unlocks the subjects and their first
    // activities. grade1 is unlocked only after its children, and the selected activity is
    // recorded last as a context entry.
    QStringList expectedJournal;
    for (const QString& path : kPreOrder)
        expectedJournal.append(path + " LOCKED");
    expectedJournal += QStringList{"grade1/rhythm UNLOCKED", "grade1/rhythm/intro UNLOCKED", "grade1/melody UNLOCKED",
                                   "grade1/melody/steps UNLOCKED", "grade1 UNLOCKED",
                                   "context grade1/rhythm/intro"};
    QCOMPARE(journalSince(0), expectedJournal);

    // The initial activity is the first activity of the first grade's first subject, its subject
    // becomes the current module, and the selection is stored.
    QCOMPARE(model()->getCurrentActivity(), activity("grade1/rhythm/intro"));
    QCOMPARE(model()->getCurrentModule(), element("grade1/rhythm"));
    QCOMPARE(db()->getSelectedElement(1), QString("grade1/rhythm/intro"));
    QVERIFY(logText().contains("setting initial activity to grade1/rhythm/grade1/rhythm/intro"));
}

void ModelScenarios::restartFirst()
{
    QVERIFY(initFramework());
    QVERIFY(loadFixtureCourse());
    QVERIFY(loginUser());
    QCOMPARE(setState("grade1/rhythm/intro", ElementState::COMPLETED), int(RC_OK));
    QCOMPARE(model()->setCurrentActivity(activity("grade1/rhythm/clap")), int(RC_OK));
    // The selection is written to the database as soon as the current activity changes, with no
    // logout needed.
    QCOMPARE(db()->getSelectedElement(1), QString("grade1/rhythm/clap"));
}

void ModelScenarios::restartAddsNoRows()
{
    // The completed intro and unlocked clap are not set in this function, so login must read them
    // back from storage. max(id) equal to the 18 elements shows that no further rows were
    // inserted.
    QVERIFY(initFramework());
    QVERIFY(loadFixtureCourse());
    QVERIFY(loginUser());
    QMap<QString, QString> expected = kFirstLogin;
    expected["grade1/rhythm/intro"] = "COMPLETED";
    expected["grade1/rhythm/clap"] = "UNLOCKED";
    QCOMPARE(storedStates(), statesWith(expected));
    QCOMPARE(statesInPreOrder(), statesWith(expected));
    QCOMPARE(rows(db()->getDb(), "SELECT max(id) FROM element_state"), QStringList{QString::number(kPreOrder.size())});
    QCOMPARE(model()->getCurrentActivity(), activity("grade1/rhythm/clap"));
    QCOMPARE(model()->getCurrentModule(), element("grade1/rhythm"));
    QVERIFY(logText().contains("loading current activity: grade1/rhythm/clap"));
}

// The selected activity was renamed by a content update: the search picks
// the next activity, and the stored selection is left alone.
void ModelScenarios::vanishedSelectedPath()
{
    QVERIFY(initFramework());
    // The row is renamed before the course loads, so the stored selection and that row name a path
    // the course does not contain. The real clap therefore finds no stored progress and reads as
    // LOCKED.
    execRaw(db()->getDb(), "UPDATE element_state SET path = 'grade1/rhythm/renamed' WHERE path = "
                           "'grade1/rhythm/clap'");
    QVERIFY(loadFixtureCourse());
    QVERIFY(loginUser());
    QVERIFY(logText().contains("looks like grade1/rhythm/renamed has disappeared; perhaps the content was updated?"));
    // The search lands on grade1/melody/steps, and its subject becomes the current module.
    QCOMPARE(model()->getCurrentActivity(), activity("grade1/melody/steps"));
    QCOMPARE(model()->getCurrentModule(), element("grade1/melody"));
    QCOMPARE(db()->getSelectedElement(1), QString("grade1/rhythm/renamed"));
    QCOMPARE(model()->getElementState(element("grade1/rhythm/clap")), ElementState::LOCKED);
}

void ModelScenarios::completionCascade()
{
    QVERIFY(initFramework());
    LmsCourse* course = loadFixtureCourse();
    QVERIFY(course);
    QVERIFY(loginUser());
    // Journaling starts after login so that the journal reflects only the cascades below.
    db()->m_journaling = true;
    QMap<QString, QString> expected = kFirstLogin;

    // The next sibling only.
    QCOMPARE(setState("grade1/rhythm/intro", ElementState::COMPLETED), int(RC_OK));
    expected["grade1/rhythm/intro"] = "COMPLETED";
    expected["grade1/rhythm/clap"] = "UNLOCKED";
    QCOMPARE(statesInPreOrder(), statesWith(expected));

    // A test completes its subject at once; the subject's next sibling is open already.
    QCOMPARE(setState("grade1/rhythm/quiz", ElementState::COMPLETED), int(RC_OK));
    // Completing the quiz completes grade1/rhythm even though clap is still LOCKED. grade1/melody
    // needs no change because login already opened it.
    expected["grade1/rhythm/quiz"] = "COMPLETED";
    expected["grade1/rhythm"] = "COMPLETED";
    QCOMPARE(statesInPreOrder(), statesWith(expected));

    // The same state again writes and journals nothing.
    int journalEnd = lastJournalId();
    QCOMPARE(setState("grade1/rhythm/quiz", ElementState::COMPLETED), int(RC_OK));
    QCOMPARE(lastJournalId(), journalEnd);

    // Completing both melody activities completes that subject. With both subjects done, the
    // grade's own test, grade1/exam, opens.
    QCOMPARE(setState("grade1/melody/steps", ElementState::COMPLETED), int(RC_OK));
    QCOMPARE(setState("grade1/melody/quiz", ElementState::COMPLETED), int(RC_OK));
    expected["grade1/melody/steps"] = "COMPLETED";
    expected["grade1/melody/quiz"] = "COMPLETED";
    expected["grade1/melody"] = "COMPLETED";
    expected["grade1/exam"] = "UNLOCKED";
    QCOMPARE(statesInPreOrder(), statesWith(expected));

    // A completed grade opens the next one with its subjects and first activities.
    journalEnd = lastJournalId();
    QCOMPARE(setState("grade1/exam", ElementState::COMPLETED), int(RC_OK));
    // The journal shows the cascade order: the exam, then its grade, then each grade2 subject with
    // its first activity, and grade2 itself last.
    QCOMPARE(journalSince(journalEnd + 1),
             (QStringList{"grade1/exam COMPLETED", "grade1 COMPLETED", "grade2/rhythm UNLOCKED",
                          "grade2/rhythm/syncopation UNLOCKED", "grade2/harmony UNLOCKED",
                          "grade2/harmony/chords UNLOCKED", "grade2 UNLOCKED"}));
    for (const char* path : {"grade1/exam", "grade1"})
        expected[path] = "COMPLETED";
    for (const char* path : {"grade2", "grade2/rhythm", "grade2/rhythm/syncopation", "grade2/harmony",
                             "grade2/harmony/chords"})
        expected[path] = "UNLOCKED";
    QCOMPARE(statesInPreOrder(), statesWith(expected));
    QCOMPARE(storedStates(), statesWith(expected));

    journalEnd = lastJournalId();
    // grade2 and its subjects are already open, so unlocking the grade again must write and
    // journal nothing.
    QCOMPARE(model()->unlockGrade(static_cast<LmsModuleElement*>(element("grade2"))), int(RC_OK));
    QCOMPARE(lastJournalId(), journalEnd);

    // The last activity completed while an earlier one is open: nothing more.
    QCOMPARE(setState("grade2/harmony/inversions", ElementState::UNLOCKED), int(RC_OK));
    QCOMPARE(setState("grade2/harmony/inversions", ElementState::COMPLETED), int(RC_OK));
    QCOMPARE(model()->getElementState(element("grade2/harmony/cadences")), ElementState::LOCKED);
    QCOMPARE(model()->getElementState(element("grade2/harmony")), ElementState::UNLOCKED);
    // Completing the first opens only the second.
    QCOMPARE(setState("grade2/harmony/chords", ElementState::COMPLETED), int(RC_OK));
    QCOMPARE(model()->getElementState(element("grade2/harmony/cadences")), ElementState::UNLOCKED);
    QCOMPARE(model()->getElementState(element("grade2/harmony")), ElementState::UNLOCKED);
    // The last one open completes the subject.
    QCOMPARE(setState("grade2/harmony/cadences", ElementState::COMPLETED), int(RC_OK));
    QCOMPARE(model()->getElementState(element("grade2/harmony")), ElementState::COMPLETED);
    // grade2 stays UNLOCKED because grade2/rhythm is not complete.
    QCOMPARE(model()->getElementState(element("grade2")), ElementState::UNLOCKED);

    // Eight activities are complete in the course: intro, quiz, steps, quiz and exam in grade1,
    // and inversions, chords and cadences in grade2. clap was never completed.
    QCOMPARE(model()->getCompletedActivityCount(course), 8);
    QCOMPARE(model()->getCompletedActivityCount(static_cast<LmsModuleElement*>(element("grade1/melody"))), 2);
}

// A fault anywhere in a cascade leaves the file and the memory as they were.
void ModelScenarios::cascadeIsAtomic()
{
    QVERIFY(initFramework());
    QVERIFY(loadFixtureCourse());
    QVERIFY(loginUser());
    // Only the intro is complete, so completing grade1/exam must cascade up to the write of
    // grade2's row.
    QCOMPARE(setState("grade1/rhythm/intro", ElementState::COMPLETED), int(RC_OK));
    const QStringList stored = storedStates();
    const QStringList inMemory = statesInPreOrder();

    // The trigger aborts only the update of grade2's row, so the exam's cascade fails partway
    // through. The stored and in-memory snapshots must both still match what they were before.
    QCOMPARE(execRaw(db()->getDb(), "CREATE TRIGGER fault BEFORE UPDATE ON element_state WHEN NEW.path = 'grade2' "
                                    "BEGIN SELECT RAISE(ABORT, 'injected fault'); END"),
             SQLITE_OK);
    QCOMPARE(setState("grade1/exam", ElementState::COMPLETED), int(RC_DB_ERROR));
    // The failure also raises the framework assertion on rc, and taking it here keeps cleanup from
    // failing.
    QCOMPARE(asserts().take(), QStringList{"rc == RC_OK"});
    QCOMPARE(storedStates(), stored);
    QCOMPARE(statesInPreOrder(), inMemory);

    // unlockGrade on its own fails at the same row and must also leave both snapshots unchanged.
    QCOMPARE(model()->unlockGrade(static_cast<LmsModuleElement*>(element("grade2"))), int(RC_DB_ERROR));
    QCOMPARE(asserts().take(), QStringList{"rc == RC_OK"});
    QCOMPARE(storedStates(), stored);
    QCOMPARE(statesInPreOrder(), inMemory);

    // The second trigger aborts any update that marks a row as selected. Storing the new current
    // activity then fails, and the model must keep the old activity, module and stored selection.
    QCOMPARE(execRaw(db()->getDb(), "DROP TRIGGER fault; CREATE TRIGGER fault BEFORE UPDATE ON element_state "
                                    "WHEN NEW.selected = 'true' BEGIN SELECT RAISE(ABORT, 'injected fault'); END"),
             SQLITE_OK);
    QCOMPARE(model()->setCurrentActivity(activity("grade1/melody/steps")), int(RC_DB_ERROR));
    QCOMPARE(asserts().take(), QStringList{"rc == RC_OK"});
    QCOMPARE(model()->getCurrentActivity(), activity("grade1/rhythm/intro"));
    QCOMPARE(model()->getCurrentModule(), element("grade1/rhythm"));
    QCOMPARE(db()->getSelectedElement(1), QString("grade1/rhythm/intro"));

    // Without the trigger the same completion succeeds, so the earlier failures left nothing
    // behind that would block it.
    execRaw(db()->getDb(), "DROP TRIGGER fault");
    QCOMPARE(setState("grade1/exam", ElementState::COMPLETED), int(RC_OK));
    QCOMPARE(model()->getElementState(element("grade2")), ElementState::UNLOCKED);
}

// A database that cannot be read at login refuses the login and overwrites nothing.
void ModelScenarios::readErrorAtLoginKeepsProgress()
{
    QVERIFY(initFramework());
    QVERIFY(loadFixtureCourse());
    const QStringList stored = storedStates();
    // The authorizer denies every read of element_state, so login cannot load progress while other
    // reads still work.
    sqlite3_set_authorizer(
        db()->getDb(),
        [](void*, int action, const char* table, const char*, const char*, const char*) {
            return action == SQLITE_READ && table && qstrcmp(table, "element_state") == 0 ? SQLITE_DENY : SQLITE_OK;
        },
        nullptr);
    QCOMPARE(manager()->login("user", "tolvexin", nullptr), int(RC_LOGIN_FAILED));
    // Removed straight away so that later statements, storedStates included, can read
    // element_state again.
    sqlite3_set_authorizer(db()->getDb(), nullptr, nullptr);
    QVERIFY(!model()->getUserSession());
    QCOMPARE(storedStates(), stored);
    // After the failed login every element is INVALID in memory rather than LOCKED.
    for (const QString& line : statesInPreOrder())
        QVERIFY2(line.endsWith("=INVALID"), qPrintable(line));

    // The failed login left the stored rows untouched, so a normal login restores the progress
    // from them.
    QVERIFY(loginUser());
    QCOMPARE(model()->getElementState(element("grade1/rhythm/intro")), ElementState::COMPLETED);
    QCOMPARE(model()->getCurrentActivity(), activity("grade1/rhythm/clap"));
    QCOMPARE(storedStates(), stored);
}

void ModelScenarios::nextActivity()
{
    QVERIFY(initFramework());
    QVERIFY(loadFixtureCourse());
    QVERIFY(loginUser());
    // Each case sets every state in memory and asks for the activity after from. The name is the
    // failure message.
    const struct
    {
        const char* name;
        QMap<QString, QString> states;
        const char* from;
        const char* expected;
    } cases[] = {
        {"the rest of the subject",
         {{"grade1", "UNLOCKED"}, {"grade1/rhythm", "UNLOCKED"}, {"grade1/rhythm/quiz", "UNLOCKED"}},
         "grade1/rhythm/intro",
         "grade1/rhythm/quiz"},
        {"a later subject",
         {{"grade1", "UNLOCKED"}, {"grade1/melody", "UNLOCKED"}, {"grade1/melody/quiz", "UNLOCKED"}},
         "grade1/rhythm/clap",
         "grade1/melody/quiz"},
        {"a test loses against an earlier subject",
         {{"grade1", "UNLOCKED"},
          {"grade1/rhythm", "UNLOCKED"},
          {"grade1/rhythm/clap", "UNLOCKED"},
          {"grade1/melody", "UNLOCKED"},
          {"grade1/exam", "UNLOCKED"}},
         "grade1/melody/steps",
         "grade1/rhythm/clap"},
        {"a test of the grade",
         {{"grade1", "UNLOCKED"}, {"grade1/rhythm/clap", "UNLOCKED"}, {"grade1/exam", "UNLOCKED"}},
         "grade1/melody/steps",
         "grade1/exam"},
        {"a later grade",
         {{"grade2", "UNLOCKED"}, {"grade2/harmony", "UNLOCKED"}, {"grade2/harmony/cadences", "UNLOCKED"}},
         "grade1/melody/steps",
         "grade2/harmony/cadences"},
        {"from a grade's own activity",
         {{"grade1", "UNLOCKED"},
          {"grade1/rhythm", "UNLOCKED"},
          {"grade1/rhythm/clap", "UNLOCKED"},
          {"grade2", "UNLOCKED"},
          {"grade2/harmony", "UNLOCKED"},
          {"grade2/harmony/chords", "UNLOCKED"}},
         "grade1/exam",
         "grade2/harmony/chords"},
        {"from a grade's own activity, nothing later", {{"grade1", "UNLOCKED"}}, "grade1/exam",
         "grade2/rhythm/syncopation"},
        {"global search finds the activity itself",
         {{"grade1", "UNLOCKED"}, {"grade1/melody", "UNLOCKED"}, {"grade1/melody/steps", "UNLOCKED"}},
         "grade1/melody/steps",
         "grade1/melody/steps"},
        {"nothing open: the next in course order", {}, "grade1/rhythm/clap", "grade1/rhythm/quiz"},
        {"nothing open: wrap round", {}, "grade2/harmony/inversions", "grade1/rhythm/intro"},
    };
    // For example, from grade1/melody/steps with both grade1/rhythm/clap and grade1/exam open,
    // clap is returned: an open activity in an earlier subject wins over the grade's own test.
    // With nothing open, the search follows course order and wraps from the last activity to the
    // first.
    for (const auto& testCase : cases) {
        arrange(testCase.states);
        QVERIFY2(model()->getNextActivity(activity(testCase.from)) == activity(testCase.expected), testCase.name);
    }
    // These log lines show that at least one case fell back to the global search and at least one
    // wrapped round.
    QVERIFY(logText().contains("resorting to global search for next activity.  something went wrong?"));
    QVERIFY(logText().contains("going back to the first activity"));
}

namespace {

// Records each flag it is notified with, in order. The flags passed to Observer are the ones it
// subscribes to.
class RecordingObserver : public didevevu::FrameworkModel::Observer
{
public:
    RecordingObserver(const char* name, unsigned flags, bool leaveOnFirst = false)
        : Observer(name, flags), m_leaveOnFirst(leaveOnFirst)
    {
    }

    // With m_leaveOnFirst set, the observer unregisters itself during its own first notification,
    // while the model is still dispatching.
    void notify(didevevu::FrameworkModel* model, unsigned flag) override
    {
        flags.append(flag);
        if (m_leaveOnFirst)
            model->unregisterObserver(this);
    }

    // Returns the flags so far and empties the list, so each check sees only the notifications
    // since the previous take.
    QList<unsigned> take() { return std::exchange(flags, {}); }

    QList<unsigned> flags;

private:
    bool m_leaveOnFirst;
};

} // namespace

void ModelScenarios::observers()
{
    QVERIFY(initFramework());
    RecordingObserver all("all", 1 | 2 | 4 | 8);
    RecordingObserver moves("moves", 4 | 8);
    // Registered on both sides of the others, by address.
    RecordingObserver* leaving = new RecordingObserver("leaving", 1 | 2 | 4 | 8, true);
    model()->registerObserver(&all);
    model()->registerObserver(leaving);
    model()->registerObserver(&moves);

    // Loading the course sends 1. moves does not subscribe to 1 and receives nothing.
    QVERIFY(loadFixtureCourse());
    QCOMPARE(all.take(), QList<unsigned>{1});
    QCOMPARE(leaving->take(), QList<unsigned>{1});
    delete leaving; // unregistered from inside its notify: never called again

    // The initial activity: its module, the activity, then the session.
    QVERIFY(loginUser());
    QCOMPARE(all.take(), (QList<unsigned>{4, 8, 2}));
    QCOMPARE(moves.take(), (QList<unsigned>{4, 8}));

    // Moving within grade1/rhythm changes only the activity, so only 8 is sent. Moving to
    // grade1/melody/steps changes the module as well, so 4 comes first.
    QCOMPARE(model()->setCurrentActivity(activity("grade1/rhythm/clap")), int(RC_OK));
    QCOMPARE(all.take(), QList<unsigned>{8});
    QCOMPARE(model()->setCurrentActivity(activity("grade1/melody/steps")), int(RC_OK));
    QCOMPARE(all.take(), (QList<unsigned>{4, 8}));
    // A state change is no notification.
    QCOMPARE(setState("grade1/melody/steps", ElementState::COMPLETED), int(RC_OK));
    QCOMPARE(all.take(), QList<unsigned>());

    // moves has kept every 4 and 8 since the ones from login, in the same order as all received
    // them.
    QCOMPARE(moves.take(), (QList<unsigned>{8, 4, 8}));
    model()->unregisterObserver(&moves);
    // Logout sends the session flag first, then the module and activity flags as both are cleared.
    // moves is unregistered and receives nothing.
    QCOMPARE(manager()->logout(), int(RC_OK));
    QCOMPARE(all.take(), (QList<unsigned>{2, 4, 8}));
    QCOMPARE(moves.take(), QList<unsigned>());
    QVERIFY(!model()->getUserSession());
    QVERIFY(!model()->getCurrentModule());
    // The stored place survives the logout, and the next login finds it.
    QCOMPARE(db()->getSelectedElement(1), QString("grade1/melody/steps"));
    QVERIFY(loginUser());
    QCOMPARE(model()->getCurrentActivity(), activity("grade1/melody/steps"));
    // The second login restores the stored activity and notifies all only with 2.
    QCOMPARE(all.take(), QList<unsigned>{2});
    model()->unregisterObserver(&all);
}
