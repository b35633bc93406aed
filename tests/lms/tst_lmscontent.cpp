/*
 * Loads the course once in initTestCase and then checks the loaded tree in separate slots: its
 * shape, that a resource-file load gives the same tree, that associations resolve and fill,
 * question attributes, practice groups, page files and statistics paths, the score items, lesson
 * order, copies, sight cues, vocal range and lesson page uniqueness. All slots share the loaded
 * m_course, and the first two share g_warnings. QtTest runs initTestCase first and then the slots
 * in their declared order. That order matters, because loadsWithoutWarnings reads the warnings
 * from the first load before sameTreeFromTheResourceFile clears the list and fills it again.
 */
#include "coursevocabulary.h"
#include "lms.h"
#include "lmscourse.h"
#include "lmsexerciseactivity.h"
#include "lmslearningactivity.h"
#include "lmsmetadata.h"
#include "lmsquestion.h"
#include "lmsquestionassociation.h"
#include "lmsquestionfilter.h"
#include "lmstestactivity.h"

#include <QResource>
#include <QtTest>

// The shipped course, read from the source tree and from a resource file
// packed the way the application's own is.

namespace {

// Warnings collected while captureWarnings is the installed message handler. A QtMessageHandler
// takes no context pointer, so the handler can only reach this list as a global.
QStringList g_warnings;

void captureWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // Debug and info output is ignored. Every other message type (warning, critical, fatal) counts
    // as a load problem.
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings << text;
}

// The imitation engine's settings reader: six required keys, capture type 1 to 3.
bool passesImitationSettings(const QVariantMap& map, QString* why)
{
    // Five boolean keys. captureType is added to the loop as a sixth key and is checked as an
    // integer instead of a boolean.
    const QStringList flags = {"playbackMetronomeCountIn", "playbackMetronome", "captureMetronomeCountIn",
                               "captureMetronome", "capturePlayback"};
    for (const QString& key : flags + QStringList("captureType")) {
        const QVariant value = map.value(key);
        const bool isFlag = key != QLatin1String("captureType");
        // QVariantMap::value returns an invalid QVariant when the key is absent, so this catches a
        // missing key. The next check catches a key that is present but null.
        if (!value.isValid()) {
            *why = QStringLiteral("invalid attribute \"%1\"").arg(key);
            return false;
        }
        if (value.isNull()) {
            *why = QStringLiteral("null attribute \"%1\"").arg(key);
            return false;
        }
        // A flag must convert to bool and captureType to int. A failure names the key.
        if (isFlag ? !value.canConvert<bool>() : !value.canConvert<int>()) {
            *why = QStringLiteral("cannot convert \"%1\"").arg(key);
            return false;
        }
    }
    // The range is checked only after all six keys passed. A captureType of "abc" can convert to
    // int but gives 0, and a value of 4 gives 4; both are rejected here.
    const int captureType = map.value("captureType").toInt();
    if (captureType < 1 || captureType > 3) {
        *why = QStringLiteral("capture type %1").arg(captureType);
        return false;
    }
    return true;
}

// Practice item of an exercise name, and the items each subject group keeps.
QString practiceItemName(const QString& activityName)
{
    // Trace for "Exercise: Rhythm Sight Tapping 2": the prefix goes, then the trailing " 2",
    // leaving "Rhythm Sight Tapping", which maps to "Rhythm Tapping". Only a single trailing digit
    // after whitespace is stripped, so a suffix of " 12" stays.
    QString name = activityName;
    name.remove(QRegExp("^Exercise:\\s+"));
    name.remove(QRegExp("\\s+\\d$"));
    if (name == QLatin1String("Rhythm Sight Tapping"))
        return QStringLiteral("Rhythm Tapping");
    if (name == QLatin1String("Harmonic Interval Recognition"))
        return QStringLiteral("Harmonic Intervals");
    return name;
}

const QMap<QString, QStringList>& practiceGroups()
{
    // Built once on the first call. Iterating it visits the keys in QMap order (Harmony, Melody,
    // Rhythm), not in the order written.
    static const QMap<QString, QStringList> groups = {
        {"Rhythm", {"Beat Tapping", "Note Tapping", "Rhythm Tapping", "Rhythm Imitation", "Meter Recognition"}},
        {"Melody", {"Pitch Comparison", "Pitch Singing", "Motion Recognition", "Scale Recognition", "Scale Singing",
                    "Interval Recognition", "Interval Singing", "Harmonic Intervals", "Sight Singing", "Melody Imitation"}},
        {"Harmony", {"Arpeggio Singing", "Chord Recognition", "Inversion Recognition", "Cadence Recognition",
                     "Chord Progressions"}},
    };
    return groups;
}

// Names are kept in list order, so comparing them checks order as well as content.
QStringList topLevelNames(const QList<LmsElement*>& elements)
{
    QStringList names;
    for (const LmsElement* element : elements)
        names << element->getName();
    return names;
}

// A description of the whole tree, to compare two loads.
QStringList describe(LmsCourse& course)
{
    // One line per element, in the order findElementsByType returns them. Two loads therefore
    // compare equal only if they list the same elements in the same order.
    QStringList lines;
    QList<LmsElement*> elements;
    course.findElementsByType(elements);
    for (LmsElement* element : elements) {
        QString line = element->getNormalizedElementPath() + " " + element->getPath();
        // Question activities add their template, question and association counts, then each
        // association's source path, or "-" when the source is null.
        if (auto* activity = dynamic_cast<LmsQuestionActivity*>(element)) {
            line += QStringLiteral(" t%1 q%2 a%3").arg(activity->getTemplateMap().getCount())
                        .arg(activity->getQuestionList().getCount()).arg(activity->getAssociationList().getCount());
            for (LmsQuestionAssociation* association : activity->getAssociationList().getAssociations())
                line += " <" + (association->getSource() ? association->getSource()->getNormalizedElementPath() : "-");
        }
        lines << line;
    }
    return lines;
}

} // namespace

// Each private slot is one test function. QtTest calls initTestCase before any of them and then
// runs them in the order they are declared.
class TestLmsContent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadsWithoutWarnings();
    void sameTreeFromTheResourceFile();
    void editionsKeepTheirGrades();
    void associationsResolveAndFill();
    void questionsHaveDescriptionsAndSettings();
    void practiceGroupsFill();
    void pagesAndStatisticsPaths();
    void scoreItems_data();
    void scoreItems();
    void lessonsComeBeforeWhatTheyTeach();
    void lessonOrderFaultIsNamed();
    void noCopies();
    void sightExercisesSoundOnlyTheirCue();
    void sungQuestionsFitAVoice();
    void lessonPagesDiffer();

private:
    // Loaded once in initTestCase and only read afterwards. Slots that reshape lists work on
    // copies.
    LmsCourse m_course{QStringLiteral("Course")};
};

void TestLmsContent::initTestCase()
{
    g_warnings.clear();
    // The handler is installed only around plugin loading and the course load. It is put back
    // before the QCOMPARE, so a failed load does not leave it installed when the slot returns
    // early.
    const QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
    Lms::loadPlugins(QStringLiteral(LMS_CONTENT_DIR "/lms"));
    const int status = m_course.load(QStringLiteral(LMS_CONTENT_DIR), false);
    qInstallMessageHandler(previous);
    QCOMPARE(status, int(LmsCourse::LoadSuccess));
}

void TestLmsContent::loadsWithoutWarnings()
{
    // This holds only the warnings from initTestCase's load, so this slot must run before
    // sameTreeFromTheResourceFile clears and refills the list.
    QCOMPARE(g_warnings, QStringList());
    QCOMPARE(Lms::getTypeList(), QStringList({"Choice", "Imitation"}));
    for (const char* type : {"Gmn", "String", "StringList", "Integer", "Boolean"})
        QVERIFY2(Lms::hasAttributeTypePlugin(type), type);

    const QList<LmsElement*>& top = m_course.getElementList();
    // Ten top-level elements: Grade 1 to Grade 9 at indexes 0 to 8, and Final Review at index 9.
    QCOMPARE(top.count(), 10);
    for (int grade = 1; grade <= 9; ++grade) {
        auto* module = qobject_cast<LmsModuleElement*>(top.at(grade - 1));
        QVERIFY(module);
        QCOMPARE(module->getName(), QStringLiteral("Grade %1").arg(grade));
        QStringList subjects;
        for (LmsElement* child : module->getElementList()) {
            // Only module children are collected; activities beside them are skipped. The subjects
            // must then appear exactly in the order Rhythm, Melody, Harmony.
            if (child->getElementType() == LmsElement::ElementTypeModule)
                subjects << child->getName();
        }
        QCOMPARE(subjects, QStringList({"Rhythm", "Melody", "Harmony"}));
    }
    QCOMPARE(top.at(9)->getName(), QStringLiteral("Final Review"));
}

void TestLmsContent::sameTreeFromTheResourceFile()
{
    // Registering the packed resource makes ":/qml/content" readable. Plugins are then loaded a
    // second time from inside it.
    QVERIFY(QResource::registerResource(QStringLiteral(LMS_CONTENT_RCC)));
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
    Lms::loadPlugins(QStringLiteral(":/qml/content/lms"));
    LmsCourse packed(QStringLiteral("Course"));
    const int status = packed.load(QStringLiteral(":/qml/content"), false);
    qInstallMessageHandler(previous);
    QCOMPARE(status, int(LmsCourse::LoadSuccess));
    QCOMPARE(g_warnings, QStringList());
    // The packed load must describe line for line like the source-tree load.
    QCOMPARE(describe(packed), describe(m_course));
    // The type list is still exactly two entries after the second loadPlugins, so loading again
    // neither duplicates nor drops a type.
    QCOMPARE(Lms::getTypeList(), QStringList({"Choice", "Imitation"}));
    QVERIFY(QResource::unregisterResource(QStringLiteral(LMS_CONTENT_RCC)));
}

void TestLmsContent::editionsKeepTheirGrades()
{
    QList<LmsElement*> volume1 = m_course.getElementList();
    // Erasing indexes 5 to 8 removes Grade 6 to Grade 9 and keeps Grade 1 to Grade 5 plus Final
    // Review at the end.
    volume1.erase(volume1.begin() + 5, volume1.begin() + 9);
    QCOMPARE(topLevelNames(volume1),
             QStringList({"Grade 1", "Grade 2", "Grade 3", "Grade 4", "Grade 5", "Final Review"}));
    QList<LmsElement*> volume2 = m_course.getElementList();
    // Erasing indexes 0 to 4 removes Grade 1 to Grade 5.
    volume2.erase(volume2.begin(), volume2.begin() + 5);
    QCOMPARE(topLevelNames(volume2), QStringList({"Grade 6", "Grade 7", "Grade 8", "Grade 9", "Final Review"}));
}

void TestLmsContent::associationsResolveAndFill()
{
    QList<LmsQuestionActivity*> activities;
    m_course.findElementsByType(activities);
    // This guards against a search that silently finds too few activities.
    QVERIFY(activities.count() > 60);
    for (LmsQuestionActivity* activity : activities) {
        const QString where = activity->getNormalizedElementPath();
        const QList<LmsQuestionAssociation*> associations = activity->getAssociationList().getAssociations();
        QVERIFY2(!associations.isEmpty(), qPrintable(where));
        for (LmsQuestionAssociation* association : associations) {
            QVERIFY2(association->getSource(), qPrintable(where));
            const LmsQuestionFilter* filter = association->getFilter();
            QVERIFY2(filter && filter->getCount() > 0, qPrintable(where));
            // The source must hold at least as many matching questions as the filter asks for. For
            // a filter count of 5, at least 5 must match, and selectQuestions must then return
            // exactly 5.
            const int matches = association->getSource()->getMatchesCount(filter);
            QVERIFY2(matches >= filter->getCount(),
                     qPrintable(QStringLiteral("%1: %2 of %3 from %4").arg(where).arg(matches).arg(filter->getCount())
                                    .arg(association->getSource()->getNormalizedElementPath())));
            QCOMPARE(association->getSource()->selectQuestions(filter).count(), filter->getCount());
        }
    }
}

void TestLmsContent::questionsHaveDescriptionsAndSettings()
{
    QList<LmsQuestionActivity*> activities;
    m_course.findElementsByType(activities);
    int imitation = 0;
    for (LmsQuestionActivity* activity : activities) {
        const QString where = activity->getNormalizedElementPath();
        for (LmsQuestion* pattern : activity->getTemplateMap().getQuestions())
            QVERIFY2(LmsMetadata::hasMetadata(pattern->getType()), qPrintable(where));
        for (LmsQuestion* question : activity->getQuestionList().getQuestions()) {
            const QString at = QStringLiteral("%1 #%2").arg(where).arg(question->getUid());
            QVERIFY2(LmsMetadata::hasMetadata(question->getType()), qPrintable(at));
            // Every concrete question carries at least one tag.
            QVERIFY2(!question->getTagList(false).isEmpty(), qPrintable(at));
            const QVariantMap attributes = question->getResolvedAttributeMap();
            const QString score = attributes.value("question").toString();
            // The question attribute is a GMN score, so it must be wrapped as "[ ... ]".
            QVERIFY2(score.startsWith("[ ") && score.endsWith(" ]"), qPrintable(at));
            if (question->getType() == QLatin1String("Imitation")) {
                ++imitation;
                QString why;
                QVERIFY2(passesImitationSettings(attributes, &why), qPrintable(at + ": " + why));
            } else {
                // Non-imitation questions must have an answer that indexes into choices. With
                // three choices, only 0, 1 or 2 pass.
                const int answer = attributes.value("answer").toInt();
                QVERIFY2(answer >= 0 && answer < attributes.value("choices").toList().count(), qPrintable(at));
            }
        }
    }
    // Guards against the type check above never being reached.
    QVERIFY(imitation > 100);
}

void TestLmsContent::practiceGroupsFill()
{
    QList<LmsExerciseActivity*> exercises;
    m_course.findElementsByType(exercises);
    QMap<QString, QSet<QString>> filled;
    for (LmsExerciseActivity* exercise : exercises) {
        const LmsModuleElement* subject = exercise->getParentModule();
        // Only exercises whose parent module is at depth 3 are counted. That is the depth
        // pagesAndStatisticsPaths expects for a subject quiz's parent.
        if (subject->getDepth() != 3)
            continue;
        const QString item = practiceItemName(exercise->getName());
        // The check runs in both directions. Each exercise's item must belong to its subject's
        // group here, and the loop below requires every group item to appear at least once.
        QVERIFY2(practiceGroups().value(subject->getName()).contains(item), qPrintable(exercise->getPath()));
        filled[subject->getName()].insert(item);
    }
    for (auto it = practiceGroups().cbegin(); it != practiceGroups().cend(); ++it) {
        for (const QString& item : it.value())
            QVERIFY2(filled.value(it.key()).contains(item), qPrintable(it.key() + ": " + item));
    }
}

void TestLmsContent::pagesAndStatisticsPaths()
{
    const QString root = QStringLiteral(LMS_CONTENT_DIR);
    // The shared practice page sits under "#practice#" at the content root.
    QVERIFY(QFile::exists(root + "/#practice#/page.qml"));
    QList<LmsActivityElement*> activities;
    m_course.findElementsByType(activities);
    for (LmsActivityElement* activity : activities) {
        const QString path = activity->getNormalizedElementPath();
        QVERIFY2(QFile::exists(root + "/" + activity->getFsRelativePath() + "/page.qml"), qPrintable(path));
        const QStringList parts = path.split('/');
        // "grade_3/melody/quiz" splits into three parts and "grade_3/exam" into two. A test
        // activity must use one of these shapes, and any other activity must not end in quiz or
        // exam.
        const bool quizPath = parts.count() == 3 && parts.last() == QLatin1String("quiz");
        const bool examPath = parts.count() == 2 && parts.last() == QLatin1String("exam");
        if (activity->getActivityType() == LmsActivityElement::ActivityTypeTest) {
            QVERIFY2(quizPath || examPath, qPrintable(path));
            if (quizPath)
                QCOMPARE(activity->getParentModule()->getDepth(), 3);
        } else {
            QVERIFY2(!path.endsWith("/quiz") && !path.endsWith("/exam"), qPrintable(path));
        }
        // Every learning activity must have data. The static_cast relies on the activity type just
        // compared.
        QVERIFY2(activity->getActivityType() != LmsActivityElement::ActivityTypeLearning
                     || static_cast<LmsLearningActivity*>(activity)->hasData(), qPrintable(path));
    }
    for (int grade = 1; grade <= 9; ++grade) {
        QVERIFY(m_course.findElementByNormalizedPath(QStringLiteral("grade_%1/exam").arg(grade)));
        for (const char* subject : {"rhythm", "melody", "harmony"})
            QVERIFY(m_course.findElementByNormalizedPath(QStringLiteral("grade_%1/%2/quiz").arg(grade).arg(subject)));
    }
}

void TestLmsContent::scoreItems_data()
{
    QTest::addColumn<QString>("gmn");
    QTest::addColumn<QStringList>("expected");
    // Each row pairs a score with the set of items it should yield. x/8 appears twice in this row
    // but gives one "eighth", because items returns a set; \bpm adds no item.
    QTest::newRow("values and meter") << R"([ \percussive \meter<"4/4"> \bpm<72> x/4 x/8 x/8 x/2 | x/1 ])"
                                      << QStringList{"4/4", "quarter", "eighth", "half", "whole"};
    QTest::newRow("dots, rests, tie") << R"([ \percussive \meter<"3/4"> x/4. x/8 _/4 | \tie( x/2. | x/4 ) _/2 ])"
                                      << QStringList{"3/4", "dotted quarter", "eighth", "quarter rest", "dotted half",
                                                     "tie", "quarter", "half rest"};
    QTest::newRow("syncopation") << R"([ \percussive \meter<"4/4"> x/8 x/4 x/8 x/2 ])"
                                 << QStringList{"4/4", "eighth", "quarter", "half", "syncopation"};
    // This row expects a tie that starts off the beat to count as syncopation.
    QTest::newRow("a tie from the off-beat syncopates") << R"([ \percussive \meter<"2/4"> x/4 x/8 \tie( x/8 | x/4 ) x/4 ])"
                                 << QStringList{"2/4", "quarter", "eighth", "tie", "syncopation"};
    QTest::newRow("triplets and changing meter")
        << R"([ \percussive \meter<"3/4"> x/12 x/12 x/12 x/2 | \meter<"5/8"> x/4. x/4 ])"
        << QStringList{"3/4", "5/8", "changing meter", "triplet", "half", "dotted quarter", "quarter"};
    QTest::newRow("melody in F") << R"([ \key<-1> \meter<"4/4"> f1/4 g1/4 b&1/4 f1/4 | c2/1 ])"
                                 << QStringList{"4/4", "F major", "quarter", "whole", "second", "third", "fourth", "fifth"};
    QTest::newRow("harmonic and melodic minor")
        << R"([ \key<0> \solfege<"minor"> \meter<"4/4"> e1/4 f#1/4 g#1/4 a1/4 ])"
        << QStringList{"4/4", "A minor", "quarter", "second", "harmonic minor", "melodic minor"};
    QTest::newRow("chromatic and compound")
        << R"([ \key<0> \meter<"4/4"> c1/4 c#1/4 d1/4 e2/4 ])"
        << QStringList{"4/4", "C major", "quarter", "second", "chromatic note", "compound interval"};
    // Per the expected list, each chord gives its quality and position. The two-note chord whose
    // notes are more than an octave apart gives "harmonic compound interval".
    QTest::newRow("chords in their positions")
        << R"([ \key<0> \meter<"4/4"> { e1/4, g1/4, c2/4 } { g0/4, c1/4, e1/4 } { f0/4, g0/4, b0/4, d1/4 } { c1/4, e2/4 } ])"
        << QStringList{"4/4", "C major", "quarter", "major triad", "first inversion", "second inversion",
                       "dominant seventh", "third inversion", "harmonic compound interval"};
}

void TestLmsContent::scoreItems()
{
    QFETCH(QString, gmn);
    QFETCH(QStringList, expected);
    // Both lists are sorted, so only membership is compared, not the order in which items were
    // found.
    QStringList found = CourseVocabulary::items(gmn).values();
    found.sort();
    expected.sort();
    QCOMPARE(found, expected);
}

void TestLmsContent::lessonsComeBeforeWhatTheyTeach()
{
    // An empty list means every item is introduced once, before its first use, and used after its
    // lesson.
    QCOMPARE(CourseVocabulary::orderProblems(m_course, QStringLiteral(LMS_CONTENT_DIR)), QStringList());
}

void TestLmsContent::lessonOrderFaultIsNamed()
{
    // The fixture course sits under ARVOLIN_TEST_FIXTURES. Its one expected problem follows the
    // message format that orderProblems documents.
    const QString root = qEnvironmentVariable("ARVOLIN_TEST_FIXTURES") + "/lms/lessonorder";
    LmsCourse course(QStringLiteral("Course"));
    QCOMPARE(course.load(root, false), int(LmsCourse::LoadSuccess));
    QCOMPARE(CourseVocabulary::orderProblems(course, root),
             QStringList({"grade_1/rhythm/early_tapping #1: sixteenth before its lesson"}));
}

// Two questions alike but for their tempo, or two activities with the same questions, are copies.
void TestLmsContent::noCopies()
{
    // This matches a \bpm<N> mark and any whitespace after it. For example, "[ \bpm<72> x/4 ]" and
    // "[ \bpm<96> x/4 ]" both reduce to "[ x/4 ]" and so collide as copies.
    static const QRegularExpression tempo(QStringLiteral("\\\\bpm<\\d+>\\s*"));
    QMap<QString, QString> questions;
    QMap<QString, QString> sets;
    QList<LmsQuestionActivity*> activities;
    m_course.findElementsByType(activities);
    for (LmsQuestionActivity* activity : activities) {
        QStringList set;
        for (LmsQuestion* question : activity->getQuestionList().getQuestions()) {
            const QVariantMap attributes = question->getResolvedAttributeMap();
            // The question and the answer are joined, so two questions are copies only when both
            // parts match once tempo is removed.
            const QString key = attributes.value("question").toString().remove(tempo) + "\n"
                                + attributes.value("answer").toString().remove(tempo);
            const QString at = QStringLiteral("%1 #%2").arg(activity->getNormalizedElementPath()).arg(question->getUid());
            // The failure names both the repeated question and the first place it was seen.
            QVERIFY2(!questions.contains(key), qPrintable(at + " copies " + questions.value(key)));
            questions.insert(key, at);
            set << key;
        }
        // Activities without questions are skipped, so their empty keys do not collide with each
        // other.
        if (set.isEmpty())
            continue;
        // Sorting makes two activities with the same questions in a different order count as
        // copies.
        set.sort();
        const QString key = set.join("\n\n");
        QVERIFY2(!sets.contains(key), qPrintable(activity->getNormalizedElementPath() + " copies " + sets.value(key)));
        sets.insert(key, activity->getNormalizedElementPath());
    }
}

// A reading exercise plays silence, or only the key's tonic to sing from, before the student's turn.
void TestLmsContent::sightExercisesSoundOnlyTheirCue()
{
    QList<LmsExerciseActivity*> exercises;
    m_course.findElementsByType(exercises);
    int sight = 0;
    for (LmsExerciseActivity* exercise : exercises) {
        // Sight exercises are picked by name alone. The count below fails the slot if the name
        // filter finds none.
        if (!exercise->getName().contains(QLatin1String("Sight")))
            continue;
        for (LmsQuestion* question : exercise->getQuestionList().getQuestions()) {
            ++sight;
            const QString at = QStringLiteral("%1 #%2").arg(exercise->getNormalizedElementPath()).arg(question->getUid());
            const CourseVocabulary::Score cue = CourseVocabulary::parse(question->getResolvedAttributeMap()
                                                                            .value("question").toString());
            QList<CourseVocabulary::Pitch> sounding;
            // Pitches from all events are pooled, so a chord counts each of its notes. The whole
            // cue may sound at most one pitch in total.
            for (const CourseVocabulary::Event& e : cue.events)
                sounding += e.pitches;
            QVERIFY2(sounding.count() <= 1, qPrintable(at));
            if (!sounding.isEmpty())
                QVERIFY2((sounding.first().midi() % 12) == CourseVocabulary::tonicPitchClass(cue), qPrintable(at));
        }
    }
    QVERIFY(sight > 0);
}

// Sung answers stay within an octave, between C4 and E5: a low voice sings them an octave down.
void TestLmsContent::sungQuestionsFitAVoice()
{
    QList<LmsQuestionActivity*> activities;
    m_course.findElementsByType(activities);
    int sung = 0;
    for (LmsQuestionActivity* activity : activities) {
        for (LmsQuestion* question : activity->getQuestionList().getQuestions()) {
            const QVariantMap attributes = question->getResolvedAttributeMap();
            // Only imitation questions with capture type 2 are treated as sung.
            if (question->getType() != QLatin1String("Imitation") || attributes.value("captureType").toInt() != 2)
                continue;
            ++sung;
            const QString at = QStringLiteral("%1 #%2").arg(activity->getNormalizedElementPath()).arg(question->getUid());
            // If the answer has no pitches, high stays below low, and the next check reports "no
            // notes".
            int low = 1000, high = -1000;
            for (const auto& e : CourseVocabulary::parse(attributes.value("answer").toString()).events) {
                for (const CourseVocabulary::Pitch& p : e.pitches) {
                    low = qMin(low, p.midi());
                    high = qMax(high, p.midi());
                }
            }
            QVERIFY2(high >= low, qPrintable(at + ": no notes"));
            // A span of 60 to 72 passes, while 60 to 74 fails as wider than an octave.
            QVERIFY2(high - low <= 12, qPrintable(at + ": wider than an octave"));
            // The fixed window is MIDI 60 to 76, the C4 to E5 named above.
            QVERIFY2(low >= 60 && high <= 76, qPrintable(at + ": outside C4 to E5"));
        }
    }
    QVERIFY(sung > 0);
}

void TestLmsContent::lessonPagesDiffer()
{
    // Pages are keyed by their whole byte content, so two lessons whose page.qml files are byte
    // for byte the same fail even though their paths differ.
    QMap<QByteArray, QString> pages;
    QList<LmsLearningActivity*> lessons;
    m_course.findElementsByType(lessons);
    for (LmsLearningActivity* lesson : lessons) {
        QFile page(QStringLiteral(LMS_CONTENT_DIR "/") + lesson->getFsRelativePath() + "/page.qml");
        QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(page.fileName()));
        const QByteArray text = page.readAll();
        QVERIFY2(!pages.contains(text), qPrintable(lesson->getNormalizedElementPath() + " is " + pages.value(text)));
        pages.insert(text, lesson->getNormalizedElementPath());
    }
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without a GUI. The .moc include is
// needed because this .cpp file declares a Q_OBJECT class.
QTEST_GUILESS_MAIN(TestLmsContent)
#include "tst_lmscontent.moc"
