/*
 * Builds course trees out of _metadata.json files and checks which top-level modules
 * Arvolin::initLms keeps for each edition code. It also checks that every kept element has an
 * ElementState pointing back at it, and that a badly numbered course gives null with an error in
 * the log. writeCourse and writeMetadata lay out the directories, and collect flattens the
 * resulting tree for the state checks. Each test sets sku and coursePath on the shared singleton
 * before calling initLms.
 */
#include "arvolin.h"

#include "assertrecorder.h"
#include "elementstate.h"
#include "lmscourse.h"
#include "logcapture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// name and type are inserted into the JSON text unescaped, so callers pass plain words only.
void writeMetadata(const QString& dir, const QString& name, const QString& type)
{
    QDir().mkpath(dir);
    QFile file(dir + "/_metadata.json");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("{\"properties\": {\"elementName\": \"%1\", \"elementType\": \"%2\"}}")
                   .arg(name, type).toUtf8());
}

// A course of `count` top-level modules "M0".."Mn", each with a nested
// module holding one activity, and one activity of its own.
void writeCourse(const QString& root, int count)
{
    for (int i = 0; i < count; ++i) {
        // Two-digit zero-padded index, e.g. i = 3 gives "03_m3", so the directories sort in module
        // order.
        const QString module = root + QStringLiteral("/%1_m%2").arg(i, 2, 10, QChar('0')).arg(i);
        writeMetadata(module, QStringLiteral("M%1").arg(i), "module");
        writeMetadata(module + "/00_sub", "Sub", "module");
        writeMetadata(module + "/00_sub/00_lesson", "Lesson", "learning_activity");
        writeMetadata(module + "/01_lesson", "Lesson", "learning_activity");
    }
}

// Every element below (and including) `element`, parents first.
void collect(LmsElement* element, QList<LmsElement*>& out)
{
    // Preorder: the element itself goes in before its children.
    out << element;
    if (auto* module = qobject_cast<LmsModuleElement*>(element))
        for (LmsElement* child : module->getElementList())
            collect(child, out);
}

} // namespace

// The course as each edition keeps it, every kept element with its state.
class TestEditionCourse : public QObject
{
    Q_OBJECT

private slots:
    void pruning_data();
    void pruning();
    void loadFailure();
};

void TestEditionCourse::pruning_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("count");
    // kept lists the top-level names in order, separated by spaces; it is empty when an edition
    // keeps none, as with VDLv2 on 3 modules.
    QTest::addColumn<QString>("kept");
    QTest::newRow("VDLv1, 12") << "VDLv1" << 12 << "M0 M1 M2 M3 M4 M9 M10 M11";
    QTest::newRow("VDLv2, 12") << "VDLv2" << 12 << "M5 M6 M7 M8 M9 M10 M11";
    QTest::newRow("CLS, 12") << "CLS" << 12 << "M0 M1 M2 M3 M4 M5 M6 M7 M8 M9 M10 M11";
    QTest::newRow("PV, 12") << "PV" << 12 << "M0 M1 M2 M3 M4 M5 M6 M7 M8 M9 M10 M11";
    QTest::newRow("VDLv1, 7") << "VDLv1" << 7 << "M0 M1 M2 M3 M4";
    QTest::newRow("VDLv2, 7") << "VDLv2" << 7 << "M5 M6";
    QTest::newRow("CLS, 7") << "CLS" << 7 << "M0 M1 M2 M3 M4 M5 M6";
    QTest::newRow("VDLv1, 3") << "VDLv1" << 3 << "M0 M1 M2";
    QTest::newRow("VDLv2, 3") << "VDLv2" << 3 << "";
    QTest::newRow("PV, 3") << "PV" << 3 << "M0 M1 M2";
}

void TestEditionCourse::pruning()
{
    QFETCH(QString, code);
    QFETCH(int, count);
    QFETCH(QString, kept);
    QTemporaryDir dir;
    writeCourse(dir.path(), count);

    TestSupport::AssertRecorder asserts;
    TestSupport::LogCapture log;
    Arvolin* arvolin = Arvolin::getInstance();
    arvolin->sku = code;
    arvolin->coursePath = dir.path();

    LmsElement* lms = arvolin->initLms();
    QVERIFY(lms);
    QCOMPARE(asserts.expressions(), QStringList());
    auto* course = qobject_cast<LmsCourse*>(lms);
    QVERIFY(course);

    QStringList names;
    for (LmsElement* element : course->getElementList())
        names << element->getName();
    QCOMPARE(names.join(' '), kept);

    QList<LmsElement*> all;
    collect(course, all);
    // Each kept module adds four elements (itself, Sub, Sub's lesson and its own lesson), plus one
    // for the course, e.g. 8 kept gives 33.
    QCOMPARE(all.size(), 1 + names.size() * 4);
    for (LmsElement* element : all) {
        auto* state = dynamic_cast<ElementState*>(element->mp_state);
        QVERIFY2(state, qPrintable(element->getName()));
        // Each state must name as its parent the element that holds it.
        QCOMPARE(state->getParentElement(), element);
    }

    // Top-level names in the trace log, without the format's line break.
    const QString text = log.take();
    for (const QString& name : names)
        QVERIFY(text.contains("qz-main    " + name + " \n"));

    // Freed in full here, so the leak checker finds any removed element the
    // pruning only unlinked.
    for (LmsElement* element : all)
        delete element->mp_state;
    delete course;
}

void TestEditionCourse::loadFailure()
{
    QTemporaryDir dir;
    // Numbered 00 and 02 with no 01; initLms must return null and log an ERROR for this layout.
    writeMetadata(dir.path() + "/00_a", "A", "module");
    writeMetadata(dir.path() + "/02_gap", "Gap", "module");
    TestSupport::LogCapture log;
    Arvolin* arvolin = Arvolin::getInstance();
    arvolin->coursePath = dir.path();
    QCOMPARE(arvolin->initLms(), nullptr);
    QVERIFY(log.take().contains("ERROR") );
}

int main(int argc, char** argv)
{
    // A QApplication is created before the tests run, as in the other test files.
    QApplication app(argc, argv);
    TestEditionCourse test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_editioncourse.moc"
