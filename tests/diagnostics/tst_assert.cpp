/*
 * Tests the assertion dialog shown by Debugging::doAssert, custom assertion handlers and the
 * non-interactive path of ModalBox. answerDialog polls the event loop every 50 ms for the active
 * modal QMessageBox, copies its texts and standard buttons into an Answer and clicks a chosen
 * button; it has to be armed before doAssert, because doAssert does not return while the dialog is
 * up. Ending the process cannot be tested in-process, so closeEndsProcessWithStatusOne reruns this
 * binary with ASSERT_CHILD set, and main then plays the child instead of running the test cases.
 */
#include "debugging.h"
#include "modalbox.h"

#include <QApplication>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>

namespace {

struct Answer
{
    QString title;
    QString text;
    QString informative;
    QString detailed;
    QList<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // Stays false until a message box has been found and read.
    bool seen = false;
};

// Reads the assertion dialog once it is shown and presses the given button.
void answerDialog(Answer* answer, QMessageBox::StandardButton press)
{
    // The timer fires on the GUI thread; while the dialog is modal, its own event loop dispatches
    // it.
    QTimer::singleShot(50, [answer, press]() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            // With no modal message box yet, it re-arms itself for another 50 ms, so polling
            // continues until one appears.
            answerDialog(answer, press);
            return;
        }
        answer->seen = true;
        answer->title = box->windowTitle();
        answer->text = box->text();
        answer->informative = box->informativeText();
        answer->detailed = box->detailedText();
        // The details toggle is a button of the box but not a standard one.
        for (QAbstractButton* button : box->buttons()) {
            if (box->standardButton(button) != QMessageBox::NoButton)
                answer->buttons.append(box->standardButton(button));
        }
        // The default button is recorded as its standard-button value, for example
        // QMessageBox::Close.
        answer->defaultButton = box->standardButton(box->defaultButton());
        box->button(press)->click();
    });
}

} // namespace

class TestAssert : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dialogTextsAndIgnore_data();
    void dialogTextsAndIgnore();
    void closeEndsProcessWithStatusOne_data();
    void closeEndsProcessWithStatusOne();
    void handlerRecordsAssertion();
    void otherThreadDoesNotBlock();
    void nonInteractiveBoxTakesDefault();
};

void TestAssert::initTestCase()
{
    // Makes the dialog interactive whatever environment the run started with.
    qunsetenv("ARVOLIN_NONINTERACTIVE");
}

void TestAssert::dialogTextsAndIgnore_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("text");
    QTest::newRow("with message") << QByteArray("failed to initialize course") << "Fatal error: failed to initialize course";
    // A null QByteArray is passed on as nullptr, and the text is then "Fatal error" with no colon.
    QTest::newRow("without message") << QByteArray() << "Fatal error";
}

void TestAssert::dialogTextsAndIgnore()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, text);
    Answer answer;
    answerDialog(&answer, QMessageBox::Ignore);
    // The answer was armed first: doAssert shows the dialog and only returns here after Ignore is
    // pressed.
    Debugging::doAssert("lms", "arvolin.cpp", 123, message.isNull() ? nullptr : message.constData());
    // Ignore returns to the caller.
    QVERIFY(answer.seen);
    QCOMPARE(answer.title, QStringLiteral("Fatal error..."));
    QCOMPARE(answer.text, text);
    QCOMPARE(answer.informative, QStringLiteral("The application encountered a fatal error and must be closed.  "
                                                "Please try reopening it again."));
    QCOMPARE(answer.detailed, QStringLiteral("Assertion 'lms' failed in arvolin.cpp(123)"));
    // Exactly two standard buttons, because answerDialog leaves out the details toggle.
    QCOMPARE(answer.buttons.size(), 2);
    QVERIFY(answer.buttons.contains(QMessageBox::Close));
    QVERIFY(answer.buttons.contains(QMessageBox::Ignore));
    QCOMPARE(answer.defaultButton, QMessageBox::Close);
}

void TestAssert::closeEndsProcessWithStatusOne_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("close pressed") << "close";
    QTest::newRow("unattended takes close") << "unattended";
}

void TestAssert::closeEndsProcessWithStatusOne()
{
    QFETCH(QString, mode);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child's main reads ASSERT_CHILD; the offscreen platform lets it show the dialog without
    // a display.
    env.insert(QStringLiteral("ASSERT_CHILD"), mode);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // In unattended mode, no click is scheduled; the non-interactive setting has to make the box
    // take its default, Close.
    if (mode == QLatin1String("unattended"))
        env.insert(QStringLiteral("ARVOLIN_NONINTERACTIVE"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 1);
    // The child's printf after doAssert must never have run.
    QVERIFY(!child.readAllStandardOutput().contains("after assertion"));
}

void TestAssert::handlerRecordsAssertion()
{
    QStringList seen;
    // The handler replaces the dialog; the returned previous handler is put back afterwards.
    auto previous = Debugging::setAssertHandler([&seen](const char* expression, const char*, int, const char* message) {
        seen << QString::fromLatin1(expression) << QString::fromLatin1(message ? message : "");
    });
    DASSERT(1 + 1 == 3, "arithmetic");
    // A true condition must not reach the handler, so seen holds only the first assertion.
    DASSERT(1 + 1 == 2, "never");
    Debugging::setAssertHandler(previous);
    // The expression arrives as the stringized source text.
    QCOMPARE(seen, (QStringList{QStringLiteral("1 + 1 == 3"), QStringLiteral("arithmetic")}));
}

void TestAssert::otherThreadDoesNotBlock()
{
    // The worker returns at once; the dialog then comes up on this thread.
    Answer answer;
    std::atomic<bool> returned{false};
    // doAssert on a thread other than the GUI thread must return at once rather than wait on a
    // dialog.
    QThread* worker = QThread::create([&returned]() {
        Debugging::doAssert("on worker", "worker.cpp", 7, nullptr);
        returned = true;
    });
    worker->start();
    QVERIFY(worker->wait(10000));
    QVERIFY(returned);
    delete worker;
    // Armed only after the worker ended: the dialog comes up later on this thread, and QTRY_VERIFY
    // spins the event loop until it is seen.
    answerDialog(&answer, QMessageBox::Ignore);
    QTRY_VERIFY(answer.seen);
    QCOMPARE(answer.detailed, QStringLiteral("Assertion 'on worker' failed in worker.cpp(7)"));
}

void TestAssert::nonInteractiveBoxTakesDefault()
{
    qputenv("ARVOLIN_NONINTERACTIVE", "1");
    QMessageBox box(QMessageBox::Question, QStringLiteral("Exit?"), QStringLiteral("Really?"),
                    QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    // With the variable set, exec returns the default button (No), and warning returns Ok, without
    // waiting for a click.
    QCOMPARE(ModalBox::exec(box), QMessageBox::No);
    QCOMPARE(ModalBox::warning(QStringLiteral("t"), QStringLiteral("x")), QMessageBox::Ok);
    qunsetenv("ARVOLIN_NONINTERACTIVE");
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QByteArray child = qgetenv("ASSERT_CHILD");
    if (!child.isEmpty()) {
        Answer answer;
        // Only "close" schedules a click; "unattended" relies on ARVOLIN_NONINTERACTIVE from the
        // parent.
        if (child == "close")
            answerDialog(&answer, QMessageBox::Close);
        Debugging::doAssert("child", "child.cpp", 1, "closing");
        printf("after assertion\n");
        // Reaching this line means the assertion did not end the process, and exit code 0 fails
        // the parent's check.
        return 0;
    }
    TestAssert test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_assert.moc"
