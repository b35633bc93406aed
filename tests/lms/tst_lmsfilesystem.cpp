/*
 * Unit tests that build course directory trees under a temporary folder and check how
 * LmsCourse::load and LmsFilesystem::loadModule turn them into elements. The trees cover index
 * ordering, skipped entries, failure propagation, module depth, questions and templates,
 * associations, learning-activity data, icons and reloading. Each test fills a Fixture with
 * directories and _metadata.json files, loads a course, then compares the element tree and the log
 * lines gathered by captureMessage. init clears g_messages and installs the capturing handler
 * before every test function, and cleanup restores the previous handler, so one test's messages
 * never reach the next.
 */
#include "lmscourse.h"
#include "lmsexerciseactivity.h"
#include "lmsfilesystem.h"
#include "lmslearningactivity.h"
#include "lmsquestion.h"
#include "lmsquestionassociation.h"
#include "lmsquestionfilter.h"
#include "lmstestactivity.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Log lines collected by captureMessage during the current test function; cleared in init so
// assertions only see that test's output.
QStringList g_messages;

// Formats each message as a one-letter type prefix plus the text, so a warning "x" is stored as "W
// x" and a debug line as "D x"; critical and fatal messages get "?". The context argument is
// ignored.
void captureMessage(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    g_messages << QStringLiteral("%1 %2").arg(type == QtDebugMsg ? "D" : type == QtWarningMsg ? "W" : "?", text);
}

// Builds course directories below a temporary root.
class Fixture
{
public:
    QString root() const { return m_dir.path(); }

    // Writes _metadata.json with elementName and elementType properties for the directory at path.
    // A null name falls back to the last path component, so "00_g/01_x" gets elementName "01_x".
    // extra is raw JSON text appended after the properties object with a leading comma, so callers
    // pass top-level members such as "questions": [...].
    void element(const QString& path, const QString& type, const QString& name = QString(),
                 const QString& extra = QString())
    {
        metadata(path, QStringLiteral("{\"properties\": {\"elementName\": \"%1\", \"elementType\": \"%2\"}%3}")
                           .arg(name.isNull() ? QFileInfo(path).fileName() : name, type,
                                extra.isEmpty() ? QString() : ", " + extra));
    }

    // Stores text as given, so tests can write malformed or non-strict JSON that element() would
    // never produce.
    void metadata(const QString& path, const QString& text)
    {
        file(path + "/_metadata.json", text.toUtf8());
    }

    // Creates the parent directories first, so a file can go into a directory that does not exist
    // yet. Empty bytes leave a zero-length file. A failed open makes QVERIFY record the failure
    // and return from this helper only.
    void file(const QString& path, const QByteArray& bytes = QByteArray())
    {
        QDir(root()).mkpath(QFileInfo(root() + "/" + path).path());
        QFile out(root() + "/" + path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    // An empty directory with no metadata models a module without elements or an element whose
    // metadata file is missing.
    void dir(const QString& path) { QVERIFY(QDir(root()).mkpath(path)); }

private:
    // Removed together with its contents when the Fixture is destroyed, so each tree lives only as
    // long as its Fixture.
    QTemporaryDir m_dir;
};

// On-disk names of a module's direct children in list order; the tests use it to check both which
// entries were loaded and their order.
QStringList childNames(const LmsModuleElement* module)
{
    QStringList names;
    for (const LmsElement* element : module->getElementList())
        names << element->getFsName();
    return names;
}

} // namespace

// QtTest calls init before and cleanup after each private slot, and each *_data slot supplies the
// rows for the slot of the same name.
class TestLmsFilesystem : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void indexRules_data();
    void indexRules();
    void ignoredEntries();
    void emptyModuleLoads();
    void elementFailures_data();
    void elementFailures();
    void moduleDepth();
    void questionsAndTemplates();
    void associations();
    void learningActivityData();
    void iconsAndIntro();
    void reloadReplacesTheTree();

private:
    // Handler that was active before init replaced it.
    QtMessageHandler m_previousHandler = nullptr;
};

void TestLmsFilesystem::init()
{
    g_messages.clear();
    m_previousHandler = qInstallMessageHandler(captureMessage);
}

void TestLmsFilesystem::cleanup()
{
    qInstallMessageHandler(m_previousHandler);
}

// Each row gives sibling directory names and whether loading should succeed. Indexes must run 00,
// 01, 02 with no gap or repeat. "01_B" is not taken because of its upper-case letter, which leaves
// 00 and 02 and so a gap.
void TestLmsFilesystem::indexRules_data()
{
    QTest::addColumn<QStringList>("dirs");
    QTest::addColumn<bool>("loads");
    QTest::newRow("in order") << QStringList({"00_a", "01_b", "02_c"}) << true;
    QTest::newRow("gap") << QStringList({"00_a", "01_b", "03_c"}) << false;
    QTest::newRow("upper case skipped, then gap") << QStringList({"00_a", "01_B", "02_c"}) << false;
    QTest::newRow("repeated index") << QStringList({"00_a", "01_b", "01_c"}) << false;
    QTest::newRow("not from zero") << QStringList({"01_a"}) << false;
}

// A bad index sequence fails the whole load with status 1, leaves the course empty and logs
// exactly one warning naming the root. A good sequence keeps the children in index order.
void TestLmsFilesystem::indexRules()
{
    QFETCH(QStringList, dirs);
    QFETCH(bool, loads);
    Fixture f;
    for (const QString& dir : dirs)
        f.element(dir, "learning_activity");
    LmsCourse course("Course");
    QCOMPARE(course.load(f.root(), false), loads ? 0 : 1);
    if (loads) {
        QCOMPARE(childNames(&course), dirs);
        return;
    }
    QVERIFY(course.getElementList().isEmpty());
    QCOMPARE(g_messages, QStringList(QStringLiteral("W Invalid module elements indexes at: \"%1\"").arg(f.root())));
}

// Only 00_a loads. The names lms and common, names beginning with a dot or '#', and plain files
// are passed over without failing the load, even though 01_file carries an index.
void TestLmsFilesystem::ignoredEntries()
{
    Fixture f;
    f.element("00_a", "learning_activity");
    f.element("lms", "learning_activity");
    f.element("common", "learning_activity");
    f.element(".01_hidden", "learning_activity");
    f.element("#practice#", "learning_activity");
    f.file("01_file");
    LmsCourse course("Course");
    QCOMPARE(course.load(f.root(), false), 0);
    QCOMPARE(childNames(&course), QStringList("00_a"));
}

// A root whose only subdirectory has no index prefix loads into an empty course, and loading does
// not mark the course modified.
void TestLmsFilesystem::emptyModuleLoads()
{
    Fixture f;
    f.dir("Other");
    LmsCourse course("Course");
    QCOMPARE(course.load(f.root(), false), 0);
    QVERIFY(course.getElementList().isEmpty());
    QVERIFY(!course.isModified());
}

// Each row places a broken element at 00_g/01_x and gives the warning it should cause. elementType
// is matched case-sensitively, so "Module" counts as unknown, and a top-level array yields no
// type.
void TestLmsFilesystem::elementFailures_data()
{
    QTest::addColumn<QString>("metadata"); // null: no metadata file
    QTest::addColumn<QString>("message");
    QTest::newRow("no metadata") << QString() << "W metadata not found in \"%1/00_g/01_x\"";
    QTest::newRow("broken metadata") << "{\"properties\": " << "W metadata parsing error in \"%1/00_g/01_x\"";
    // Code inside metadata must be reported as a parse error rather than evaluated.
    QTest::newRow("code in metadata") << "{\"properties\": eval('1')}" << "W metadata parsing error in \"%1/00_g/01_x\"";
    QTest::newRow("capital Module") << "{\"properties\": {\"elementType\": \"Module\"}}"
                                    << "W unknown element type at \"%1/00_g/01_x\"";
    QTest::newRow("no type") << "{\"properties\": {\"elementName\": \"X\"}}" << "W unknown element type at \"%1/00_g/01_x\"";
    QTest::newRow("not an object") << "[1, 2]" << "W unknown element type at \"%1/00_g/01_x\"";
}

// The failure at 00_g/01_x must abort everything around it. Both enclosing modules log a
// populating error, and the later siblings 00_g/02_never and 01_g are never loaded, which the test
// checks through the missing "D loading" lines. The course also ends up empty even though
// 00_g/00_ok is valid.
void TestLmsFilesystem::elementFailures()
{
    QFETCH(QString, metadata);
    QFETCH(QString, message);
    Fixture f;
    f.element("00_g", "module", "Grade");
    f.element("00_g/00_ok", "exercise_activity", "Ok",
              "\"questions\": [{\"_type\": \"T\"}], \"associations\": [{\"path\": \".\"}]");
    if (metadata.isNull())
        f.dir("00_g/01_x");
    else
        f.metadata("00_g/01_x", metadata);
    f.element("00_g/02_never", "learning_activity");
    f.element("01_g", "module", "Later");

    LmsCourse course("Course");
    QCOMPARE(course.load(f.root(), false), 1);
    QVERIFY(course.getElementList().isEmpty());
    QVERIFY(g_messages.contains(message.arg(f.root())));
    QVERIFY(g_messages.contains(QStringLiteral("W Error while populating of module: \"%1/00_g\"").arg(f.root())));
    QVERIFY(g_messages.contains(QStringLiteral("W Error while populating of module: \"%1\"").arg(f.root())));
    QVERIFY(!g_messages.contains(QStringLiteral("D loading \"%1/00_g/02_never\"").arg(f.root())));
    QVERIFY(!g_messages.contains(QStringLiteral("D loading \"%1/01_g\"").arg(f.root())));
}

// Modules may nest two levels below the course with activities under them. Normalized paths drop
// the index prefix, so 00_grade/00_subject/00_intro is found as grade/subject/intro.
void TestLmsFilesystem::moduleDepth()
{
    Fixture f;
    f.element("00_grade", "module", "Grade 1");
    f.element("00_grade/00_subject", "module", "Rhythm");
    f.element("00_grade/00_subject/00_intro", "learning_activity", "Intro");
    LmsCourse course("Course");
    QCOMPARE(course.load(f.root(), false), 0);
    QCOMPARE(course.findElementByNormalizedPath("grade/subject/intro")->getName(), QStringLiteral("Intro"));

    // Adding one more module level and loading into a fresh course shows that depth alone makes
    // the load fail.
    f.element("00_grade/00_subject/01_deep", "module", "Too deep");
    LmsCourse again("Course");
    QCOMPARE(again.load(f.root(), false), 1);
    QVERIFY(g_messages.contains("W unexpected module at level 3"));
    QVERIFY(again.getElementList().isEmpty());
}

void TestLmsFilesystem::questionsAndTemplates()
{
    Fixture f;
    f.element("00_ex", "exercise_activity", "Ex", R"(
        "templates": [
            {"_type": "Tap", "tempo": 60},
            "not an object",
            {"_type": "", "tempo": 1},
            {"_type": "Tap", "_tags": "beat", "tempo": 90, "_skip": 1},
            {"_type": "Sing", "_tags": ["a", "b"]}
        ],
        "questions": [
            {"_type": "Tap", "_uid": 7, "_difficulty": 2, "_tags": "x, y", "gmn": "[ c d ]", "_note": "ignored"},
            {"_type": "Tap", "_uid": -1},
            {"_type": "Tap", "_uid": 3, "list": [1, "two"]},
            42,
            {"_uid": 1},
            {"_type": "Sing", "_uid": 9, "_difficulty": "4", "_tags": ""},
            {"_type": "Sing"}
        ])");
    LmsCourse course("Course");
    QCOMPARE(course.load(f.root(), false), 0);
    auto* ex = dynamic_cast<LmsExerciseActivity*>(course.getElementList().value(0));
    QVERIFY(ex);

    // Template types come back sorted. The second Tap template replaced the first, so tempo is 90,
    // not 60. Underscore keys such as _skip are not kept as attributes, and _tags may be a single
    // string or an array.
    QCOMPARE(ex->getTemplateMap().getTypes(), QStringList({"Sing", "Tap"}));
    LmsQuestion* tap = ex->getTemplate("Tap");
    QCOMPARE(tap->getAttribute("tempo", false).toDouble(), 90.0);
    QCOMPARE(tap->getTagList(false), QStringList("beat"));
    QVERIFY(!tap->hasAttribute("_skip"));
    QCOMPARE(ex->getTemplate("Sing")->getTagList(false), QStringList({"a", "b"}));

    // Four of the seven entries survive; a negative _uid, a non-object and a missing _type are
    // dropped. The survivors get uids 0 to 3 in list order, whatever _uid the file gives (7, 3, 9,
    // absent).
    const QList<LmsQuestion*> questions = ex->getQuestionList().getQuestions();
    QCOMPARE(questions.count(), 4);
    QList<int> uids;
    for (LmsQuestion* q : questions)
        uids << q->getUid();
    QCOMPARE(uids, QList<int>({0, 1, 2, 3}));
    QCOMPARE(questions.at(0)->getDifficulty(), 2);
    // A comma-separated tag string is split and trimmed, so "x, y" gives x and y, and _note is not
    // kept.
    QCOMPARE(questions.at(0)->getTagList(false), QStringList({"x", "y"}));
    QCOMPARE(questions.at(0)->getAttributeMap().keys(), QStringList("gmn"));
    // questions.at(1) is the uid-3 Tap question. Without _difficulty it gets 0, and with no tags
    // of its own, getTagList(true) falls back to the Tap template's "beat".
    QCOMPARE(questions.at(1)->getDifficulty(), 0); // no "_difficulty"
    QVERIFY(!questions.at(1)->hasTagList(false));
    QCOMPARE(questions.at(1)->getTagList(true), QStringList("beat"));
    // Numbers inside array attributes are stored as doubles.
    QCOMPARE(questions.at(1)->getAttribute("list", false).toList().at(0).userType(), int(QMetaType::Double));
    // The string "4" becomes difficulty 4. An empty _tags string gives one empty tag instead of
    // falling back to the template.
    QCOMPARE(questions.at(2)->getDifficulty(), 4);
    QCOMPARE(questions.at(2)->getTagList(true), QStringList(""));
    QCOMPARE(questions.at(3)->getUid(), 3); // no "_uid": accepted

    // The numbers in messages are 1-based positions in the JSON arrays. Non-objects are reported
    // as debug lines, objects missing required fields as warnings.
    QVERIFY(g_messages.contains("D template description is not an object ( 2 )"));
    QVERIFY(g_messages.contains("W invalid template description ( 3 )"));
    QVERIFY(g_messages.contains("W invalid question description ( 2 )"));
    QVERIFY(g_messages.contains("D question description is not an object ( 4 )"));
    QVERIFY(g_messages.contains("W invalid question description ( 5 )"));
}

// Association paths name elements by elementName, not by directory, starting from the module
// holding the activity. "." is the activity itself and " / " steps into a child module. The quiz
// refers to siblings listed after it, so the test expects resolution to see elements loaded later.
void TestLmsFilesystem::associations()
{
    Fixture f;
    f.element("00_g", "module", "Grade");
    f.element("00_g/00_quiz", "test_activity", "Quiz", R"(
        "associations": [
            {"path": ".", "count": 2},
            {"path": "  Later Exercise  ", "tags": " a , b ", "type": "Tap", "difficulty": 1, "count": 3},
            {"path": "Rhythm / Deep", "uid": 3, "count": 10},
            {"path": "Reading"},
            {"path": "Nothing here"},
            {"path": "   "},
            "no object",
            {"path": "Quiz / x"}
        ])");
    f.element("00_g/01_later", "exercise_activity", "Later Exercise");
    f.element("00_g/02_read", "learning_activity", "Reading");
    f.element("00_g/03_rhythm", "module", "Rhythm");
    f.element("00_g/03_rhythm/00_deep", "exercise_activity", "Deep");
    f.element("01_other", "exercise_activity", "Other", R"("associations": [{"path": "Grade / Quiz"}, {"path": "Quiz"}])");

    LmsCourse course("Course");
    QCOMPARE(course.load(f.root(), false), 0);
    auto* quiz = dynamic_cast<LmsTestActivity*>(course.findElementByNormalizedPath("g/quiz"));
    auto* later = dynamic_cast<LmsQuestionActivity*>(course.findElementByNormalizedPath("g/later"));
    auto* deep = dynamic_cast<LmsQuestionActivity*>(course.findElementByNormalizedPath("g/rhythm/deep"));
    QVERIFY(quiz && later && deep);

    const QList<LmsQuestionAssociation*> list = quiz->getAssociationList().getAssociations();
    // Eight entries give six associations. The blank path (6) and the non-object (7) are dropped,
    // while unresolvable paths are kept with a null source.
    QCOMPARE(list.count(), 6);
    QCOMPARE(list.at(0)->getSource(), static_cast<LmsQuestionActivity*>(quiz));
    QCOMPARE(list.at(0)->getFilter()->getCount(), 2);
    // Without "difficulty" the filter holds 5.
    QCOMPARE(list.at(0)->getFilter()->getDifficulty(), 5);
    QCOMPARE(list.at(1)->getSource(), later);
    // Path and tag text is trimmed, so " a , b " gives a and b.
    QCOMPARE(list.at(1)->getFilter()->getTagList(), QStringList({"a", "b"}));
    QCOMPARE(list.at(1)->getFilter()->getType(), QStringLiteral("Tap"));
    QCOMPARE(list.at(1)->getFilter()->getDifficulty(), 1);
    QCOMPARE(list.at(2)->getSource(), deep);
    QCOMPARE(list.at(2)->getFilter()->getUid(), 3);
    // With a uid the filter count is 1, although the file asks for 10.
    QCOMPARE(list.at(2)->getFilter()->getCount(), 1);
    QCOMPARE(list.at(3)->getSource(), static_cast<LmsQuestionActivity*>(nullptr)); // a learning activity
    QCOMPARE(list.at(4)->getSource(), static_cast<LmsQuestionActivity*>(nullptr));
    QCOMPARE(list.at(5)->getSource(), static_cast<LmsQuestionActivity*>(nullptr)); // below an activity

    // Paths resolve from the activity's own module, never across its parent.
    auto* other = dynamic_cast<LmsQuestionActivity*>(course.findElementByNormalizedPath("other"));
    QCOMPARE(other->getAssociationList().getAssociation(0)->getSource(), static_cast<LmsQuestionActivity*>(quiz));
    QCOMPARE(other->getAssociationList().getAssociation(1)->getSource(), static_cast<LmsQuestionActivity*>(nullptr));

    QVERIFY(g_messages.contains("W invalid association description ( 6 )"));
    QVERIFY(g_messages.contains("D association is not an object ( 7 )"));
    // Four unresolved paths are logged: Reading, Nothing here, Quiz / x and the second path of
    // 01_other.
    const QStringList unresolved = g_messages.filter("association path names no exercise or test");
    QCOMPARE(unresolved.count(), 4);
    QVERIFY(unresolved.filter("\"Nothing here\"").count() == 1);
}

// hasData is expected only for the activity holding page.qml; icon files and hidden files alone do
// not count. findElementsByType is expected to return activities in directory order. Loading
// changes no modified flag.
void TestLmsFilesystem::learningActivityData()
{
    Fixture f;
    f.element("00_bare", "learning_activity");
    f.element("01_page", "learning_activity");
    f.file("01_page/page.qml", "import QtQuick 2.0\nItem {}\n");
    f.element("02_icons", "learning_activity");
    f.file("02_icons/_enabled_icon.png");
    f.file("02_icons/_disabled_icon.png");
    f.file("02_icons/.hidden");
    LmsCourse course("Course");
    QCOMPARE(course.load(f.root(), false), 0);
    QList<LmsLearningActivity*> activities;
    course.findElementsByType(activities);
    QCOMPARE(activities.count(), 3);
    QVERIFY(!activities.at(0)->hasData());
    QVERIFY(activities.at(1)->hasData());
    QVERIFY(!activities.at(2)->hasData());
    QVERIFY(!course.isModified());
    QVERIFY(!activities.at(1)->isModified());
}

// Element names are trimmed, and an icon path is recorded as a file name relative to the element
// directory only when that file exists. The test activity's metadata uses bare keys and single
// quotes, which load accepts. Intro text and graphic path are kept as written.
void TestLmsFilesystem::iconsAndIntro()
{
    Fixture f;
    f.element("00_g", "module", "  Grade 1  ");
    f.file("00_g/_enabled_icon.png");
    f.element("01_h", "module", "Grade 2");
    f.file("01_h/_disabled_icon.png");
    f.metadata("02_t", "{properties: {elementName: 'Test', elementType: 'test_activity', "
                       "introText: 'Clap along', introGraphic: 'common:clap.png'}}");
    LmsCourse course("Course");
    QCOMPARE(course.load(f.root(), false), 0);
    auto* g = qobject_cast<LmsModuleElement*>(course.getElementList().at(0));
    auto* h = qobject_cast<LmsModuleElement*>(course.getElementList().at(1));
    QCOMPARE(g->getName(), QStringLiteral("Grade 1"));
    QCOMPARE(g->getEnabledIconPath(), QStringLiteral("_enabled_icon.png"));
    QCOMPARE(g->getDisabledIconPath(), QString());
    QCOMPARE(h->getEnabledIconPath(), QString());
    QCOMPARE(h->getDisabledIconPath(), QStringLiteral("_disabled_icon.png"));
    auto* test = dynamic_cast<LmsTestActivity*>(course.getElementList().at(2));
    QCOMPARE(test->getIntroText(), QStringLiteral("Clap along"));
    QCOMPARE(test->getIntroGraphicPath(), QStringLiteral("common:clap.png"));
}

// Loading a second root into the same course replaces its children rather than merging them.
void TestLmsFilesystem::reloadReplacesTheTree()
{
    Fixture first;
    first.element("00_a", "module", "A");
    first.element("00_a/00_x", "exercise_activity", "X", R"("questions": [{"_type": "T"}])");
    Fixture second;
    second.element("00_b", "learning_activity", "B");

    LmsCourse course("Course");
    QCOMPARE(course.load(first.root(), false), 0);
    QCOMPARE(course.load(second.root(), false), 0); // the first tree is freed (checked under ASan)
    QCOMPARE(childNames(&course), QStringList("00_b"));

    // loadModule fills a standalone module with a null parent and reports LmsFilesystem status
    // values instead of the 0/1 from load.
    LmsModuleElement module("M", "00_m", nullptr);
    QCOMPARE(LmsFilesystem::loadModule(first.root(), &module), LmsFilesystem::StatusSuccess);
    QCOMPARE(childNames(&module), QStringList("00_a"));
}

// Runs without a GUI application object; these tests only touch files and the script engine.
QTEST_GUILESS_MAIN(TestLmsFilesystem)
#include "tst_lmsfilesystem.moc"
