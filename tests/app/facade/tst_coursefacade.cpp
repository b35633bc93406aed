// The course facade, its items, the tree model and the question contexts on
// a fixture course of three grades. Every scenario runs in a process of its
// own (the framework and the facade are process-wide singletons), with a
// fresh XDG_DATA_HOME and HOME.

#include "frameworktesthelpers.h"

#include "frameworkmanager.h"
#include "frameworkmodel.h"
#include "lms.h"
#include "lmsquestion.h"
#include "logrecorder.h"
#include "qmlfacadecourse.h"
#include "qmlfacadecourseitem.h"
#include "qmlfacadecoursemodel.h"
#include "qmlfacadequestioncontext.h"
#include "statisticsengine.h"
#include "usersession.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace didevevu;
using TestSupport::LogRecorder;

namespace {

// Resource path of the fixture course, used instead of the fixture directory when FACADE_COURSE is
// "resource".
const char* const kResourceCourse = ":/facade/course";

AssertRecorder& asserts()
{
    // A function-local static, built on the first call; main calls it before any scenario, so
    // assertions raised during start-up are recorded too.
    static AssertRecorder recorder;
    return recorder;
}

FrameworkManager* manager()
{
    return FrameworkManager::getInstance();
}

FrameworkModel* model()
{
    return FrameworkModel::getInstance();
}

QmlFacadeCourse* facade()
{
    return QmlFacadeCourse::instance();
}

sqlite3* db()
{
    // The raw SQLite handle that the helpers count, rows and execRaw work on.
    return manager()->getDatabase()->getDb();
}

bool fromResource()
{
    // Set per child process by FacadeTest::scenario; only the extra pagePaths row passes
    // "resource".
    return qgetenv("FACADE_COURSE") == "resource";
}

// Framework, fixture course and states, as the start-up brings them up.
bool startFramework()
{
    // Each step must succeed for the next to run. A false return makes init's QVERIFY stop the
    // scenario before its body.
    Lms::loadPlugins(QStringLiteral(LMS_PLUGIN_DIR));
    if (manager()->initialize(QStringLiteral("Vandrel Vol.1"), QStringLiteral("1.5.543-2")) != RC_OK)
        return false;
    LmsCourse* course = new LmsCourse(QStringLiteral("Course"));
    const QString path = fromResource() ? QString::fromLatin1(kResourceCourse) : QStringLiteral(FACADE_FIXTURE_DIR);
    if (course->load(path, false) != LmsCourse::LoadSuccess)
        return false;
    attachStates(course);
    return manager()->loadCourse(course, 0) == RC_OK;
}

bool login()
{
    return manager()->login(QStringLiteral("user"), QStringLiteral("tolvexin"), nullptr) == RC_OK;
}

LmsElement* element(const QString& path)
{
    // An empty path stands for the course element itself.
    return path.isEmpty() ? model()->getCourse() : model()->getCourse()->findElementByNormalizedPath(path);
}

QmlFacadeCourseItem* item(const QString& path)
{
    // An empty path gives the facade's root item; any other path gives the item the facade built
    // for that element.
    return path.isEmpty() ? facade()->rootItem() : facade()->itemOf(element(path));
}

QString pathOf(const QmlFacadeCourseItem* item)
{
    // A null item prints as "<null>", so a failing QCOMPARE shows text instead of dereferencing
    // null.
    return item ? item->element()->getNormalizedElementPath() : QStringLiteral("<null>");
}

QString stateOf(const QString& path)
{
    // The state as text, such as "LOCKED", "UNLOCKED" or "COMPLETED", compared as strings in the
    // tests.
    return QString::fromLatin1(ElementState::stateToStr(model()->getElementState(element(path))));
}

int userId()
{
    return model()->getUserSession()->getUserInfo()->id();
}

QStringList table(const char* sql)
{
    // One string per result row, with columns joined by "|", as the expected lists such as
    // "grade1/rhythm/clap@beat|0.25" show.
    return rows(db(), sql);
}

// Counts of every signal of the facade, by name.
class FacadeSignals
{
public:
    FacadeSignals()
    {
        const QMetaObject* meta = facade()->metaObject();
        // Starting at methodOffset spies only the signals declared by the facade's own class, not
        // inherited ones such as QObject::destroyed.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal)
                m_spies.insert(QString::fromLatin1(method.name()),
                               new QSignalSpy(facade(), ("2" + method.methodSignature()).constData()));
        }
    }
    ~FacadeSignals() { qDeleteAll(m_spies); }

    int count(const char* name) const { return m_spies.value(QLatin1String(name))->count(); }
    // "name=count" for every signal emitted at least once, in name order.
    QStringList emitted() const
    {
        QStringList result;
        for (auto it = m_spies.constBegin(); it != m_spies.constEnd(); ++it) {
            if (it.value()->count())
                result << QStringLiteral("%1=%2").arg(it.key()).arg(it.value()->count());
        }
        return result;
    }

private:
    QMap<QString, QSignalSpy*> m_spies;
};

// Which items emitted stateChanged and which rows the model reported.
class ItemSignals
{
public:
    // Spies on every item reachable from the root at construction time; items created later are
    // not watched.
    ItemSignals()
    {
        collect(facade()->rootItem());
        // m_context is the receiver, so the connection ends when ItemSignals is destroyed and the
        // lambda cannot write into a dead m_rows.
        QObject::connect(facade()->model(), &QAbstractItemModel::dataChanged, &m_context,
                         [this](const QModelIndex& from, const QModelIndex& to) {
                             // Each dataChanged must cover a single row, so every changed item is
                             // reported by its own path.
                             QCOMPARE(from, to);
                             m_rows << pathOf(facade()->model()->getItemByIndex(from));
                         });
    }
    ~ItemSignals() { qDeleteAll(m_spies); }

    QStringList signalledItems() const
    {
        QStringList result;
        for (auto it = m_spies.constBegin(); it != m_spies.constEnd(); ++it) {
            if (it.value()->count())
                result << (it.value()->count() > 1 ? QStringLiteral("%1 x%2").arg(it.key()).arg(it.value()->count())
                                                   : it.key());
        }
        return result;
    }
    QStringList dataRows() const
    {
        // Sorted, so the comparison does not depend on the order in which rows were signalled.
        QStringList sorted = m_rows;
        sorted.sort();
        return sorted;
    }

private:
    void collect(QmlFacadeCourseItem* at)
    {
        // The root item's empty path is stored as "<course>".
        m_spies.insert(pathOf(at) == QString() ? QStringLiteral("<course>") : pathOf(at),
                       new QSignalSpy(at, &QmlFacadeCourseItem::stateChanged));
        for (QmlFacadeCourseItem* child : at->childItems())
            collect(child);
    }

    QObject m_context;
    QMap<QString, QSignalSpy*> m_spies;
    QStringList m_rows;
};

// An item over a practice pseudo activity outside the course; like every
// item it lives to the end.
QmlFacadeCourseItem* practiceActivityItem()
{
    // Built on the first call and kept for the process, so types() and records() see the same item
    // and question context.
    static QmlFacadeCourseItem* practice = new QmlFacadeCourseItem(
        new LmsExerciseActivity(QStringLiteral("#practice#"), QStringLiteral("#practice#"), nullptr), nullptr);
    return practice;
}

} // namespace

class FacadeScenarios : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Every scenario runs in a fresh process, so this start is always the first one there.
        // beforeLogin skips the login and initialize() to see the facade before either.
        QVERIFY(startFramework());
        if (QTest::currentTestFunction() != QLatin1String("beforeLogin")) {
            QVERIFY(login());
            facade()->initialize();
        }
    }

    void pagePaths();
    void types();
    void destroyingAnItemAsserts();
    void summaryValues();
    void moves();
    void setCurrentActivity();
    void staleViews();
    void resetAllState();
    void resetRollsBack();
    void unlockAllContent();
    void unlockingAGradeOfActivities();
    void completingTheGradeBeforeAGradeOfActivities();
    void endOfCourseName();
    void modelStructure();
    void selection();
    void records();
    void marksOfExactPath();
    void beforeLogin();
};

// Every row: the item, the ending of its page path.
void FacadeScenarios::pagePaths()
{
    // Directory fixtures are given as file URLs, and resource fixtures as ":/..." paths.
    // Activities end in page.qml and modules in a slash; for example "grade1/exam" ends in
    // "/00_grade1/02_exam/page.qml".
    const QString prefix = fromResource() ? QString::fromLatin1(kResourceCourse)
                                          : QUrl::fromLocalFile(QStringLiteral(FACADE_FIXTURE_DIR)).toString();
    const QList<QPair<QString, QString>> cases{
        {"grade1/rhythm/clap", "/00_grade1/00_rhythm/01_clap/page.qml"},
        {"grade1/exam", "/00_grade1/02_exam/page.qml"},
        {"grade1/melody", "/00_grade1/01_melody/"},
        {"grade3", "/02_grade3/"},
    };
    for (const auto& c : cases)
        QCOMPARE(item(c.first)->fsPath(), prefix + c.second);
    // Page paths use forward slashes only, whatever the platform's separator.
    QVERIFY(!item("grade1/rhythm/clap")->fsPath().contains("\\"));
    if (fromResource())
        QVERIFY(item("grade1/exam")->fsPath().startsWith(":/facade/course/"));
    else
        QVERIFY(item("grade1/exam")->fsPath().startsWith("file:///"));
    QVERIFY(asserts().take().isEmpty());
}

void FacadeScenarios::types()
{
    // The root, the grades and the subjects are all modules; each activity has the type of its
    // kind, and the course's last page is EndOfCourse.
    const QList<QPair<QString, QmlFacadeCourseItem::Type>> cases{
        {"", QmlFacadeCourseItem::Module},
        {"grade1", QmlFacadeCourseItem::Module},
        {"grade1/rhythm", QmlFacadeCourseItem::Module},
        {"grade1/rhythm/intro", QmlFacadeCourseItem::Learning},
        {"grade1/rhythm/clap", QmlFacadeCourseItem::Exercise},
        {"grade1/rhythm/quiz", QmlFacadeCourseItem::Test},
        {"grade3/end", QmlFacadeCourseItem::EndOfCourse},
    };
    for (const auto& c : cases)
        QVERIFY2(item(c.first)->type() == c.second, qPrintable(c.first));

    QmlFacadeCourseItem* practiceItem = practiceActivityItem();
    QCOMPARE(practiceItem->type(), QmlFacadeCourseItem::Practice);
    QCOMPARE(practiceItem->questionContext()->activity(), practiceItem->element());
    // A learning activity's question context has no activity; the practice item's context refers
    // to the practice element itself.
    QVERIFY(!item("grade1/rhythm/intro")->questionContext()->activity());

    // QML reads children through count and at only.
    QmlFacadeCourseItem* rhythm = item("grade1/rhythm");
    QQmlListProperty<QmlFacadeCourseItem> children = rhythm->children();
    // A read-only list: append and clear are unset, and at() outside 0..count-1 gives null, for
    // example index 3 of rhythm's three children.
    QVERIFY(!children.append && !children.clear);
    QCOMPARE(children.count(&children), 3);
    QCOMPARE(children.at(&children, 2), item("grade1/rhythm/quiz"));
    QCOMPARE(children.at(&children, 3), nullptr);
    QCOMPARE(children.at(&children, -1), nullptr);
    QCOMPARE(item("grade1/rhythm/quiz")->row(), 2);
    QCOMPARE(facade()->rootItem()->row(), 0);
    // C++ ownership keeps the QML engine from deleting items it is handed.
    QCOMPARE(QQmlEngine::objectOwnership(item("grade1")), QQmlEngine::CppOwnership);
    QCOMPARE(QQmlEngine::objectOwnership(facade()->rootItem()), QQmlEngine::CppOwnership);
    QVERIFY(asserts().take().isEmpty());
}

void FacadeScenarios::destroyingAnItemAsserts()
{
    // The stack activity outlives its item. Constructing the item under rhythm adds a child (3 to
    // 4), and deleting it removes the child again with the assertion checked below.
    QmlFacadeCourseItem* rhythm = item("grade1/rhythm");
    LmsLearningActivity stray(QStringLiteral("Stray"), QStringLiteral("09_stray"), nullptr);
    QmlFacadeCourseItem* strayItem = new QmlFacadeCourseItem(&stray, rhythm);
    QCOMPARE(rhythm->childCount(), 4);
    delete strayItem;
    QCOMPARE(rhythm->childCount(), 3);
    QCOMPARE(asserts().expressionsWithMessages(), QStringList{"0|course item being destroyed unexpectedly"});
}

void FacadeScenarios::summaryValues()
{
    QCOMPARE(facade()->lockedGradeCount(), 1); // grades 2 and 3 locked
    QVERIFY(facade()->isInitialActivity());
    QVERIFY(facade()->isNewModule());
    QCOMPARE(facade()->moduleCompletionPercentage(), 0);

    item("grade1/rhythm/intro")->setState(QmlFacadeCourseItem::Completed);
    // Rhythm has three activities: one completed gives 100/3 = 33 with integer division, and two
    // give 200/3 = 66.
    QCOMPARE(facade()->moduleCompletionPercentage(), 33);
    QVERIFY(!facade()->isInitialActivity());
    QVERIFY(!facade()->isNewModule());
    item("grade1/rhythm/clap")->setState(QmlFacadeCourseItem::Completed);
    QCOMPARE(facade()->moduleCompletionPercentage(), 66);

    // Melody has four activities, so after the move the figure restarts at 0, and one completion
    // gives 25.
    facade()->setCurrentActivity(item("grade1/melody/steps"));
    QVERIFY(facade()->isNewModule());
    QCOMPARE(facade()->moduleCompletionPercentage(), 0);
    item("grade1/melody/steps")->setState(QmlFacadeCourseItem::Completed);
    QCOMPARE(facade()->moduleCompletionPercentage(), 25);

    FacadeSignals spies;
    // Opening grade 2 changes the tree's states, which the facade reports as a single
    // modelChanged.
    facade()->unlockNextGrade();
    QCOMPARE(stateOf("grade2"), QString("UNLOCKED"));
    QCOMPARE(facade()->lockedGradeCount(), 0); // only grade 3 is left
    QCOMPARE(spies.count("modelChanged"), 1);
    QVERIFY(asserts().take().isEmpty());
}

void FacadeScenarios::moves()
{
    QCOMPARE(pathOf(facade()->currentActivity()), QString("grade1/rhythm/intro"));
    QCOMPARE(pathOf(facade()->currentModule()), QString("grade1/rhythm"));
    {
        // Row 0: nowhere to go back to, but the summary is published again.
        FacadeSignals spies;
        facade()->previousActivity();
        QCOMPARE(pathOf(facade()->currentActivity()), QString("grade1/rhythm/intro"));
        QCOMPARE(spies.emitted(), (QStringList{"isInitialActivityChanged=1", "isNewModuleChanged=1",
                                               "moduleCompletionPercentageChanged=1"}));
    }
    {
        // A locked next sibling is opened first.
        QCOMPARE(stateOf("grade1/rhythm/clap"), QString("LOCKED"));
        FacadeSignals spies;
        // The move unlocks clap before entering it, and it also sets the framework model's current
        // activity.
        facade()->nextActivity();
        QCOMPARE(pathOf(facade()->currentActivity()), QString("grade1/rhythm/clap"));
        QCOMPARE(stateOf("grade1/rhythm/clap"), QString("UNLOCKED"));
        QCOMPARE(spies.count("currentActivityChanged"), 1);
        QCOMPARE(spies.count("currentModuleChanged"), 0);
        QCOMPARE(model()->getCurrentActivity(), element("grade1/rhythm/clap"));
    }
    // Moves on to quiz, rhythm's last activity at row 2.
    facade()->nextActivity();
    QCOMPARE(pathOf(facade()->currentActivity()), QString("grade1/rhythm/quiz"));
    {
        // From a subject's last activity to the framework model's next one elsewhere.
        item("grade1/rhythm/intro")->setState(QmlFacadeCourseItem::Completed);
        item("grade1/rhythm/clap")->setState(QmlFacadeCourseItem::Completed);
        FacadeSignals spies;
        facade()->nextActivity();
        QCOMPARE(pathOf(facade()->currentActivity()), QString("grade1/melody/steps"));
        QCOMPARE(pathOf(facade()->currentModule()), QString("grade1/melody"));
        QCOMPARE(spies.count("currentModuleChanged"), 1);
        QCOMPARE(spies.count("currentActivityChanged"), 1);
        // Once by the move to the other subject, once by the step's own update.
        QCOMPARE(spies.count("isInitialActivityChanged"), 2);
        QCOMPARE(spies.count("isNewModuleChanged"), 2);
        QCOMPARE(spies.count("moduleCompletionPercentageChanged"), 2);
    }
    {
        // Within a subject the summary is published once.
        FacadeSignals spies;
        // steps to sing stays inside melody.
        facade()->nextActivity();
        QCOMPARE(spies.count("moduleCompletionPercentageChanged"), 1);
    }
    // Moving back leaves sing unlocked; a step back locks nothing again.
    facade()->previousActivity();
    QCOMPARE(pathOf(facade()->currentActivity()), QString("grade1/melody/steps"));
    QCOMPARE(stateOf("grade1/melody/sing"), QString("UNLOCKED"));

    // The current flag: the activity and every module above it.
    const QStringList current{"grade1/melody/steps", "grade1/melody", "grade1", ""};
    const QStringList notCurrent{"grade1/melody/sing", "grade1/rhythm", "grade1/rhythm/quiz", "grade2"};
    for (const QString& path : current)
        QVERIFY2(item(path)->isCurrent(), qPrintable(path));
    for (const QString& path : notCurrent)
        QVERIFY2(!item(path)->isCurrent(), qPrintable(path));
    QVERIFY(asserts().take().isEmpty());
}

void FacadeScenarios::setCurrentActivity()
{
    QmlFacadeCourseItem* before = facade()->currentActivity();
    FacadeSignals spies;
    // Ignored: null, the root, a module (which has no activity to hand over), the current one.
    for (QmlFacadeCourseItem* ignored : {static_cast<QmlFacadeCourseItem*>(nullptr), facade()->rootItem(),
                                          item("grade1/melody"), before})
        facade()->setCurrentActivity(ignored);
    QCOMPARE(facade()->currentActivity(), before);
    QVERIFY(spies.emitted().isEmpty());
    // Ignoring the module logs a line that names it.
    QCOMPARE(LogRecorder::instance().linesContaining("Melody is a module, not an activity").size(), 1);

    // The exam sits directly under grade1, so the current module becomes the grade itself.
    facade()->setCurrentActivity(item("grade1/exam"));
    QCOMPARE(pathOf(facade()->currentModule()), QString("grade1"));
    QCOMPARE(spies.count("currentModuleChanged"), 1);
    QCOMPARE(spies.count("currentActivityChanged"), 1);
    QCOMPARE(model()->getCurrentActivity(), element("grade1/exam"));
    QVERIFY(asserts().take().isEmpty());
}

// Every operation tells views exactly which items changed.
void FacadeScenarios::staleViews()
{
    {
        ItemSignals items;
        facade()->nextActivity(); // intro -> clap, which is opened on the way
        // Exactly the two affected activities are signalled and reported as rows, one each.
        QCOMPARE(items.signalledItems(), (QStringList{"grade1/rhythm/clap", "grade1/rhythm/intro"}));
        QCOMPARE(items.dataRows(), (QStringList{"grade1/rhythm/clap", "grade1/rhythm/intro"}));
    }
    {
        // Completing the subject's last activity cascades to the subject.
        item("grade1/rhythm/intro")->setState(QmlFacadeCourseItem::Completed);
        item("grade1/rhythm/clap")->setState(QmlFacadeCourseItem::Completed);
        ItemSignals items;
        item("grade1/rhythm/quiz")->setState(QmlFacadeCourseItem::Completed);
        QCOMPARE(items.signalledItems(), (QStringList{"grade1/rhythm", "grade1/rhythm/quiz"}));
        QCOMPARE(items.dataRows(), (QStringList{"grade1/rhythm", "grade1/rhythm/quiz"}));
    }
    {
        ItemSignals items;
        // Opening grade 2 cascades to its first subject and that subject's first activity, and
        // each is reported once.
        facade()->unlockNextGrade();
        QCOMPARE(items.dataRows(), (QStringList{"grade2", "grade2/rhythm", "grade2/rhythm/intro"}));
        QCOMPARE(items.signalledItems(), items.dataRows());
    }
    {
        ItemSignals items;
        facade()->previousActivity(); // at row 1 of rhythm: back to intro
        QCOMPARE(items.dataRows(), (QStringList{"grade1/rhythm/clap", "grade1/rhythm/intro"}));
    }
    QVERIFY(asserts().take().isEmpty());
}

void FacadeScenarios::resetAllState()
{
    // The setup leaves answers, marks, ratings, a completed activity and a current activity deep
    // in grade 2, so the reset has something to undo everywhere.
    QmlFacadeCourseItem* clap = item("grade1/rhythm/clap");
    facade()->unlockAllContent();
    facade()->setCurrentActivity(item("grade2/rhythm/broken"));
    clap->questionContext()->load();
    clap->questionContext()->start();
    clap->questionContext()->submitQuestionOutcome(0, 0.5);
    clap->questionContext()->submitMark(0.5);
    item("grade1/rhythm/intro")->setState(QmlFacadeCourseItem::Completed);
    QVERIFY(count(db(), "answers") > 0 && count(db(), "marks") > 0 && count(db(), "ratings") > 0);

    FacadeSignals spies;
    ItemSignals items;
    // Empties the three record tables and locks everything again except grade 1, its subjects and
    // each subject's first activity, as the list below requires.
    facade()->resetAllState();
    for (const char* name : {"answers", "marks", "ratings"})
        QVERIFY2(count(db(), name) == 0, name);
    QStringList open;
    QList<LmsElement*> elements;
    model()->getCourse()->findElementsByType(elements);
    for (LmsElement* element : elements) {
        if (model()->getElementState(element) != ElementState::LOCKED)
            open << element->getNormalizedElementPath();
    }
    QCOMPARE(open, (QStringList{"grade1", "grade1/rhythm", "grade1/rhythm/intro", "grade1/melody",
                                "grade1/melody/steps"}));
    // The first open activity, as a first login chooses it.
    QCOMPARE(pathOf(facade()->currentActivity()), QString("grade1/rhythm/intro"));
    QCOMPARE(pathOf(facade()->currentModule()), QString("grade1/rhythm"));
    QCOMPARE(model()->getCurrentActivity(), element("grade1/rhythm/intro"));
    QCOMPARE(spies.count("modelChanged"), 1);
    QCOMPARE(spies.count("currentModuleChanged"), 1);
    // The old current activity and the new one both reach views.
    QVERIFY(items.dataRows().contains("grade2/rhythm/broken"));
    QVERIFY(items.dataRows().contains("grade1/rhythm/intro"));
    QCOMPARE(facade()->lockedGradeCount(), 1);
    QVERIFY(facade()->isInitialActivity());
    QVERIFY(asserts().take().isEmpty());

    // What is stored is what a new login restores.
    const QStringList stored = table("SELECT path FROM element_state WHERE state != 'LOCKED' ORDER BY path");
    QCOMPARE(stored, (QStringList{"grade1", "grade1/melody", "grade1/melody/steps", "grade1/rhythm",
                                  "grade1/rhythm/intro"}));
}

// A failed reset keeps the records, the states and the current activity.
void FacadeScenarios::resetRollsBack()
{
    facade()->setCurrentActivity(item("grade1/melody/steps"));
    item("grade1/rhythm/intro")->setState(QmlFacadeCourseItem::Completed);
    QmlFacadeQuestionContext* clap = item("grade1/rhythm/clap")->questionContext();
    clap->load();
    clap->submitQuestionOutcome(1, 1.0);
    const QStringList statesBefore = table("SELECT path, state FROM element_state ORDER BY path");
    const int answers = count(db(), "answers");
    // The trigger aborts any update to UNLOCKED, which the reset needs when it reopens the first
    // activities, so the reset fails partway.
    QCOMPARE(execRaw(db(), "CREATE TRIGGER fault BEFORE UPDATE ON element_state WHEN NEW.state = 'UNLOCKED' "
                           "BEGIN SELECT RAISE(ABORT, 'injected'); END"),
             SQLITE_OK);

    FacadeSignals spies;
    facade()->resetAllState();
    // The failure asserts, and every change written before it, to records and to states, is rolled
    // back.
    QVERIFY(!asserts().take().isEmpty());
    QCOMPARE(table("SELECT path, state FROM element_state ORDER BY path"), statesBefore);
    QCOMPARE(count(db(), "answers"), answers);
    QCOMPARE(stateOf("grade1/rhythm/intro"), QString("COMPLETED"));
    QCOMPARE(stateOf("grade1/melody/steps"), QString("UNLOCKED"));
    QCOMPARE(pathOf(facade()->currentActivity()), QString("grade1/melody/steps"));
    QCOMPARE(model()->getCurrentActivity(), element("grade1/melody/steps"));
    QCOMPARE(LogRecorder::instance().linesContaining("the progress could not be reset").size(), 1);
}

// All or nothing, in one commit.
void FacadeScenarios::unlockAllContent()
{
    // The trigger aborts only the update of grade3/end, so other rows have been updated by the
    // time it fires; the unchanged table shows that they were undone.
    QCOMPARE(execRaw(db(), "CREATE TRIGGER fault BEFORE UPDATE ON element_state WHEN NEW.path = 'grade3/end' "
                           "BEGIN SELECT RAISE(ABORT, 'injected'); END"),
             SQLITE_OK);
    const QStringList before = table("SELECT path, state FROM element_state ORDER BY path");
    facade()->unlockAllContent();
    QVERIFY(!asserts().take().isEmpty());
    QCOMPARE(table("SELECT path, state FROM element_state ORDER BY path"), before);
    QCOMPARE(stateOf("grade2/rhythm/intro"), QString("LOCKED"));

    QCOMPARE(execRaw(db(), "DROP TRIGGER fault"), SQLITE_OK);
    FacadeSignals spies;
    facade()->unlockAllContent();
    // The root row, whose path is empty, is left out of the count; every other element must be
    // open.
    QCOMPARE(table("SELECT count(*) FROM element_state WHERE state = 'LOCKED' AND path != ''"), QStringList{"0"});
    QCOMPARE(facade()->lockedGradeCount(), 0);
    QCOMPARE(spies.count("modelChanged"), 1);
    QVERIFY(asserts().take().isEmpty());
}

// A grade of activities alone (grade 3, as the final review is) opens its
// first activity with it, as a grade with subjects opens their first ones:
// nothing reads open without something in it to take.
void FacadeScenarios::unlockingAGradeOfActivities()
{
    // The first call opens grade 2 with only its first subject's first activity; broken stays
    // locked.
    facade()->unlockNextGrade();
    QCOMPARE(stateOf("grade2/rhythm/intro"), QString("UNLOCKED"));
    QCOMPARE(stateOf("grade2/rhythm/broken"), QString("LOCKED"));
    ItemSignals items;
    // The second call opens grade 3 and its first activity, final; end stays locked.
    facade()->unlockNextGrade();
    QCOMPARE(items.dataRows(), (QStringList{"grade3", "grade3/final"}));
    QCOMPARE(item("grade3/final")->state(), QmlFacadeCourseItem::Unlocked);
    QCOMPARE(item("grade3/end")->state(), QmlFacadeCourseItem::Locked);
    QCOMPARE(table("SELECT path FROM element_state WHERE path LIKE 'grade3%' AND state = 'UNLOCKED' ORDER BY path"),
             (QStringList{"grade3", "grade3/final"}));
    QCOMPARE(facade()->lockedGradeCount(), 0);
    QVERIFY(asserts().take().isEmpty());
}

void FacadeScenarios::completingTheGradeBeforeAGradeOfActivities()
{
    item("grade2/rhythm/intro")->setState(QmlFacadeCourseItem::Completed);
    // Completing one of grade 2's two activities is not enough to open grade 3.
    QCOMPARE(stateOf("grade3"), QString("LOCKED"));
    item("grade2/rhythm/broken")->setState(QmlFacadeCourseItem::Completed);
    QCOMPARE(stateOf("grade2"), QString("COMPLETED"));
    QCOMPARE(stateOf("grade3"), QString("UNLOCKED"));
    QCOMPARE(stateOf("grade3/final"), QString("UNLOCKED"));
    QCOMPARE(stateOf("grade3/end"), QString("LOCKED"));
    QVERIFY(asserts().take().isEmpty());
}

// The course's last page is listed under a name a student reads.
void FacadeScenarios::endOfCourseName()
{
    QCOMPARE(item("grade3/end")->name(), QString("End of the course"));
    QCOMPARE(item("grade3/end")->type(), QmlFacadeCourseItem::EndOfCourse);
    QCOMPARE(item("grade3/final")->name(), QString("Final Words"));
    // The model's get() reports the same readable name as the item.
    QCOMPARE(facade()->model()->get(facade()->model()->getIndexByItem(item("grade3/end"))).toMap().value("name"),
             QVariant("End of the course"));
    QVERIFY(asserts().take().isEmpty());
}

void FacadeScenarios::modelStructure()
{
    QmlFacadeCourseModel* courseModel = facade()->model();
    // The tester checks the model's consistency while this test runs and reports problems as
    // QtTest failures.
    QAbstractItemModelTester tester(courseModel, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(courseModel->rowCount(), 3);
    // count() mirrors the top-level rowCount: three grades.
    QCOMPARE(courseModel->count(), 3);
    const QModelIndex grade1 = courseModel->index(0, 0);
    const QModelIndex melody = courseModel->index(1, 0, grade1);
    QCOMPARE(courseModel->rowCount(melody), 4);
    // An activity has no rows; grade1's row 2 is its exam.
    QCOMPARE(courseModel->rowCount(courseModel->index(2, 0, grade1)), 0); // the grade's exam
    // Melody has rows 0 to 3, so row 4 gives an invalid index.
    QCOMPARE(courseModel->index(4, 0, melody), QModelIndex());
    QCOMPARE(courseModel->parent(melody), grade1);
    QCOMPARE(courseModel->parent(grade1), QModelIndex());

    const QModelIndex sing = courseModel->index(1, 0, melody);
    // The roles line up with the get() keys: 257 gives the name, 259 the state, 260 whether the
    // row is current (grade1 is, sing is not) and 261 whether it is a leaf (sing is, melody is
    // not).
    QCOMPARE(courseModel->data(sing, 257).toString(), QString("Sing"));
    QCOMPARE(courseModel->data(sing, 258).toString(), QString());
    QCOMPARE(courseModel->data(sing, 259).toInt(), int(QmlFacadeCourseItem::Locked));
    QCOMPARE(courseModel->data(sing, 260).toBool(), false);
    QCOMPARE(courseModel->data(sing, 261).toBool(), true);
    QCOMPARE(courseModel->data(melody, 261).toBool(), false);
    QCOMPARE(courseModel->data(grade1, 260).toBool(), true);
    // DisplayRole and an invalid index both give an invalid value.
    QVERIFY(!courseModel->data(sing, Qt::DisplayRole).isValid());
    QVERIFY(!courseModel->data(QModelIndex(), 257).isValid());

    const QVariantMap row = courseModel->get(sing).toMap();
    // QVariantMap lists its keys sorted, not in role order.
    QCOMPARE(row.keys(), (QStringList{"description", "itemIsCurrent", "itemIsLeaf", "itemState", "name"}));
    QCOMPARE(row.value("name").toString(), QString("Sing"));

    // Lookups round-trip for every item of the tree.
    QList<LmsElement*> elements;
    // The round trip is checked for every element, and itemToIndex must agree with getIndexByItem.
    model()->getCourse()->findElementsByType(elements);
    for (LmsElement* element : elements) {
        QmlFacadeCourseItem* at = facade()->itemOf(element);
        QCOMPARE(courseModel->getItemByIndex(courseModel->getIndexByItem(at)), at);
        QCOMPARE(courseModel->itemToIndex(at), courseModel->getIndexByItem(at));
    }
    QCOMPARE(courseModel->getIndexByItem(facade()->rootItem()), QModelIndex());
    QCOMPARE(courseModel->getItemByIndex(QModelIndex()), nullptr);
    facade()->setCurrentActivity(item("grade1/melody/steps"));
    // The current module's index is returned wrapped in a QVariant, which is unwrapped here.
    QCOMPARE(courseModel->currentModuleIndex().value<QModelIndex>(), melody);

    // Horizontal display headers give "zero" for section 0 and "one" for section 5. A vertical
    // orientation or a custom role gives an invalid value.
    const QList<std::tuple<int, Qt::Orientation, int, QVariant>> headers{
        {0, Qt::Horizontal, Qt::DisplayRole, QString("zero")},
        {5, Qt::Horizontal, Qt::DisplayRole, QString("one")},
        {0, Qt::Vertical, Qt::DisplayRole, QVariant()},
        {0, Qt::Horizontal, 257, QVariant()},
    };
    for (const auto& h : headers)
        QCOMPARE(courseModel->headerData(std::get<0>(h), std::get<1>(h), std::get<2>(h)), std::get<3>(h));
    // Valid rows are selectable and enabled only; the invalid index has no flags.
    QCOMPARE(courseModel->flags(sing), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    QCOMPARE(courseModel->flags(QModelIndex()), Qt::NoItemFlags);
    QVERIFY(asserts().take().isEmpty());
}

void FacadeScenarios::selection()
{
    // 5 asked of 3 matching: the selection, then its first two again.
    QmlFacadeQuestionContext* clap = item("grade1/rhythm/clap")->questionContext();
    clap->load();
    QCOMPARE(clap->count(), 5);
    const QList<LmsQuestion*> list = clap->questions();
    // The first three are distinct; after that the selection repeats from its start, so entry 3
    // equals entry 0 and entry 4 equals entry 1.
    QCOMPARE(QSet<LmsQuestion*>(list.begin(), list.begin() + 3).size(), 3);
    QCOMPARE(list.at(3), list.at(0));
    QCOMPARE(list.at(4), list.at(1));
    QCOMPARE(LogRecorder::instance().linesContaining("could not get enough unique questions from clap "
                                                     "(requested=5 matched=3)").size(), 1);

    // Associations keep their order: 3 from Clap, then 2 of the quiz's own.
    QmlFacadeQuestionContext* quiz = item("grade1/rhythm/quiz")->questionContext();
    quiz->load();
    QCOMPARE(quiz->count(), 5);
    QStringList sources;
    for (LmsQuestion* question : quiz->questions())
        sources << question->getActivity()->getName();
    QCOMPARE(sources, (QStringList{"Clap", "Clap", "Clap", "Rhythm Quiz", "Rhythm Quiz"}));
    // Entry 4 is one of the quiz's own questions; captureType comes back as a number.
    QCOMPARE(quiz->question(4).value("question").toString(), QString("[c d e f]"));
    QCOMPARE(quiz->question(4).value("captureType").toInt(), 1);

    // Content errors are logged and skipped; the sound association still counts.
    QmlFacadeQuestionContext* broken = item("grade2/rhythm/broken")->questionContext();
    broken->load();
    QCOMPARE(broken->count(), 1);
    // Each of the three content errors is logged exactly once.
    for (const char* what : {"source", "desiredCount", "questions.count()"})
        QVERIFY2(LogRecorder::instance().linesContaining(QStringLiteral("%1 (association").arg(what)).size() == 1, what);
    QVERIFY(asserts().take().isEmpty());

    // Indexes outside the list give nothing, after the assertion.
    const QList<QPair<int, QString>> outside{{-1, "idx >= 0"}, {5, "idx < m_questionList.count()"}};
    for (const auto& c : outside) {
        // The assertion text shows which bound failed: -1 trips the lower check, and 5, the count,
        // trips the upper one.
        QVERIFY(quiz->question(c.first).isEmpty());
        QCOMPARE(asserts().take(), QStringList{c.second});
    }

    // A learning activity has no questions: a warning, nothing else.
    QmlFacadeQuestionContext* intro = item("grade1/rhythm/intro")->questionContext();
    intro->load();
    QCOMPARE(intro->count(), 0);
    QVERIFY(intro->question(0).isEmpty());
    // A missing question list is not an assertion.
    QVERIFY(asserts().take().isEmpty());
}

void FacadeScenarios::records()
{
    QmlFacadeQuestionContext* clap = item("grade1/rhythm/clap")->questionContext();
    clap->load();
    clap->start();
    // One answer per own tag; a question without tags gives one with an empty tag.
    QMap<int, int> byUid;
    // The list position of each uid is looked up rather than assumed.
    for (int i = 0; i < 3; ++i)
        byUid.insert(clap->questions().at(i)->getUid(), i);
    clap->submitQuestionOutcome(byUid.value(0), 0.25);
    clap->submitQuestionOutcome(byUid.value(2), 1.0);
    // uid 0 has two tags, beat and rest, so its 0.25 gives two rows; uid 2 has none and gives one
    // row with nothing after "@".
    QCOMPARE(table("SELECT variant, correctness FROM answers ORDER BY id"),
             (QStringList{"grade1/rhythm/clap@beat|0.25", "grade1/rhythm/clap@rest|0.25", "grade1/rhythm/clap@|1.0"}));
    // Both out-of-range indexes assert and store nothing, so three answers remain.
    for (int idx : {-1, 5}) {
        clap->submitQuestionOutcome(idx, 1.0);
        QCOMPARE(asserts().take().size(), 1);
    }
    QCOMPARE(count(db(), "answers"), 3);

    // -1 means no mark yet, for the mark and the rating delta alike.
    QCOMPARE(clap->mark(), -1.0);
    QCOMPARE(clap->ratingDelta(), -1.0);
    QSignalSpy markChanged(clap, &QmlFacadeQuestionContext::markChanged);
    // The rating is read before submitting, and the mark's ratingDelta column must hold exactly
    // this value.
    const int ratingNow = manager()->getStatisticsEngine()->getSkillRating();
    clap->submitMark(0.75);
    QCOMPARE(markChanged.count(), 1);
    QCOMPARE(clap->mark(), 0.75);
    QCOMPARE(table("SELECT path, ratingDelta FROM marks"),
             QStringList{QStringLiteral("grade1/rhythm/clap|%1").arg(ratingNow)});
    QCOMPARE(clap->ratingDelta(), double(ratingNow));
    // A course activity's rating is stored with practice 0.
    QCOMPARE(table("SELECT practice FROM ratings"), QStringList{"0"});

    // A stored aborted run (-1) is passed over for the newest valid mark.
    QCOMPARE(manager()->getDatabase()->saveMark(userId(), "grade1/rhythm/clap", -1.0, 7), RC_OK);
    QCOMPARE(clap->mark(), 0.75);

    // The practice activity's rating carries the practice flag.
    practiceActivityItem()->questionContext()->submitMark(0.5);
    // Ordered by id: the course activity's rating first, then the practice rating with 1.
    QCOMPARE(table("SELECT practice FROM ratings ORDER BY id"), (QStringList{"0", "1"}));

    // A learning activity stores nothing.
    QmlFacadeQuestionContext* intro = item("grade1/rhythm/intro")->questionContext();
    intro->submitMark(1.0);
    intro->submitQuestionOutcome(0, 1.0);
    QCOMPARE(intro->mark(), -1.0);
    // Three marks: clap's 0.75, the -1 saved directly and the practice 0.5; intro added none and
    // no answer.
    QCOMPARE(count(db(), "marks"), 3);
    QCOMPARE(count(db(), "answers"), 3);
    QVERIFY(asserts().take().isEmpty());
}

// "_" and case are no wildcards in an activity's own marks.
void FacadeScenarios::marksOfExactPath()
{
    QmlFacadeQuestionContext* ab = item("grade1/melody/a_b")->questionContext();
    // In SQLite's LIKE, "_" would match the X and the ASCII case difference would be ignored. An
    // exact path lookup must find neither of these marks.
    for (const char* other : {"grade1/melody/aXb", "GRADE1/melody/a_b"})
        QCOMPARE(manager()->getDatabase()->saveMark(userId(), other, 0.9, 3), RC_OK);
    QCOMPARE(ab->mark(), -1.0);
    QCOMPARE(ab->ratingDelta(), -1.0);
    QCOMPARE(manager()->getDatabase()->saveMark(userId(), "grade1/melody/a_b", 0.4, 2), RC_OK);
    QCOMPARE(ab->mark(), 0.4);
    // saveMark's last argument, 2, comes back as the rating delta.
    QCOMPARE(ab->ratingDelta(), 2.0);
    // The pattern form still serves the statistics.
    QList<Database::Mark> marks;
    // With the pattern flag set, all three saved marks match, including the two that the exact
    // lookup skipped.
    QCOMPARE(manager()->getDatabase()->getMarks(userId(), marks, "grade1/melody/a_b", true, -1), RC_OK);
    QCOMPARE(marks.size(), 3);
    QVERIFY(asserts().take().isEmpty());
}

// Before any login the facade is empty, then holds a tree with nothing current.
void FacadeScenarios::beforeLogin()
{
    // Nothing exists until initialize() is called.
    QCOMPARE(facade()->model(), nullptr);
    QCOMPARE(facade()->rootItem(), nullptr);
    QCOMPARE(facade()->currentActivity(), nullptr);
    FacadeSignals spies;
    facade()->initialize();
    QVERIFY(facade()->model() && facade()->rootItem());
    QCOMPARE(facade()->currentActivity(), nullptr);
    QCOMPARE(facade()->currentModule(), nullptr);
    QCOMPARE(spies.count("modelChanged"), 1);
    QCOMPARE(spies.count("rootItemChanged"), 1);
    QVERIFY(facade()->isNewModule());
    QCOMPARE(facade()->moduleCompletionPercentage(), 0);

    // With nothing current, moves and a reset do nothing and assert nothing.
    facade()->nextActivity();
    facade()->previousActivity();
    facade()->resetAllState();
    QCOMPARE(facade()->currentActivity(), nullptr);
    // Without a logged-in user, questions still load, but no answer or mark is stored and mark()
    // stays -1.
    QmlFacadeQuestionContext* clap = item("grade1/rhythm/clap")->questionContext();
    clap->load();
    QCOMPARE(clap->count(), 5);
    clap->start();
    clap->submitQuestionOutcome(0, 1.0);
    clap->submitMark(1.0);
    QCOMPARE(clap->mark(), -1.0);
    QCOMPARE(count(db(), "answers"), 0);
    QCOMPARE(count(db(), "marks"), 0);
    QVERIFY(asserts().take().isEmpty());

    // The login's tree replaces the empty one and views are told.
    QVERIFY(login());
    QmlFacadeCourseModel* first = facade()->model();
    facade()->initialize();
    // initialize() builds a new model rather than updating the empty one.
    QVERIFY(facade()->model() != first);
    QCOMPARE(pathOf(facade()->currentActivity()), QString("grade1/rhythm/intro"));
    // The first initialize() set no current activity, so each count of 1 comes from the tree built
    // after the login.
    QCOMPARE(spies.count("currentActivityChanged"), 1);
    QCOMPARE(spies.count("currentModuleChanged"), 1);
    QCOMPARE(facade()->itemOf(element("grade1")), item("grade1"));
    QVERIFY(asserts().take().isEmpty());
}

class FacadeTest : public QObject
{
    Q_OBJECT

private slots:
    void scenario_data();
    void scenario();
};

void FacadeTest::scenario_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("course");
    // FacadeScenarios' own slots are listed through metadata, skipping init, so a new scenario
    // slot becomes a row without being named here. pagePaths also gets a row run on the resource
    // course.
    const QMetaObject& meta = FacadeScenarios::staticMetaObject;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() != QMetaMethod::Slot || method.name() == "init")
            continue;
        const QString name = QString::fromLatin1(method.name());
        QTest::newRow(qPrintable(name)) << name << "directory";
        if (name == QLatin1String("pagePaths"))
            QTest::newRow("pagePaths from a resource") << name << "resource";
    }
}

void FacadeTest::scenario()
{
    QFETCH(QString, name);
    QFETCH(QString, course);
    // Fresh data and home directories for each scenario, removed when dir goes out of scope after
    // the child has finished.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(dir.filePath("data")) && QDir().mkpath(dir.filePath("home")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", dir.filePath("data"));
    environment.insert("HOME", dir.filePath("home"));
    environment.insert("FACADE_COURSE", course);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Runs this same executable with "--scenario=<name>", so that main runs only that slot of
    // FacadeScenarios.
    process.start(QCoreApplication::applicationFilePath(), {"--scenario=" + name});
    // The child gets 120000 ms, two minutes, to finish; otherwise the row fails.
    QVERIFY(process.waitForFinished(120000));
    const QString output = QString::fromUtf8(process.readAll());
    // A non-zero exit code is the child's failed QtTest run; its merged output goes into the
    // failure message.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        QFAIL(qPrintable(QStringLiteral("scenario %1 failed:\n%2").arg(name, output)));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString scenario;
    for (const QString& argument : QCoreApplication::arguments()) {
        if (argument.startsWith("--scenario="))
            scenario = argument.mid(int(qstrlen("--scenario=")));
    }
    // Without the argument this is the parent run, which spawns one child per row.
    if (scenario.isEmpty()) {
        FacadeTest test;
        return QTest::qExec(&test, argc, argv);
    }
    // Both recorders exist before FacadeScenarios runs init, so start-up assertions and log lines
    // are caught.
    asserts();
    LogRecorder::instance();
    FacadeScenarios scenarios;
    // Passing the function name makes qExec run only that test function, together with init.
    return QTest::qExec(&scenarios, QStringList{QCoreApplication::applicationFilePath(), scenario});
}

#include "tst_coursefacade.moc"
