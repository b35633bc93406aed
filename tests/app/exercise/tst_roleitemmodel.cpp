/*
 * Exercises RoleItemModel as a row store whose role names, given at construction, become the keys
 * of the maps that get() returns. Rows are built from QStandardItems that carry roles 257 and 258,
 * just above Qt::UserRole (256). They are read back through get(), the static getModelData(), the
 * length property and a QML binding. Further cases cover rows outside the model, duplicate names
 * or names with a zero byte, and a lengthChanged signal that the model's owner has to emit itself.
 */
#include "roleitemmodel.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QStandardItem>
#include <QtTest>

#include <memory>

class TestRoleItemModel : public QObject
{
    Q_OBJECT

private slots:
    void rolesAndRows();
    void rowsOutsideTheModel_data();
    void rowsOutsideTheModel();
    void sameNameTwice();
    void lengthIsSignalledByTheOwner();
    void readableFromQml();
};

namespace {

// Stores outcome under role 257, and label under 258 only when it is valid. A row built without a
// label leaves 258 unset, so get() still lists the "label" key but with an invalid value.
void appendRow(RoleItemModel& model, const QVariant& outcome, const QVariant& label = QVariant())
{
    auto* item = new QStandardItem;
    item->setData(outcome, 257);
    if (label.isValid())
        item->setData(label, 258);
    model.appendRow(item);
}

} // namespace

void TestRoleItemModel::rolesAndRows()
{
    const QHash<int, QByteArray> roles{{257, "outcome"}, {258, "label"}};
    RoleItemModel model(roles);
    // The constructor takes only the role hash here, so the model has no QObject parent.
    QVERIFY(!model.parent());
    QCOMPARE(model.roleNames(), roles);
    appendRow(model, 1, "a");
    appendRow(model, 10, "b");
    appendRow(model, 3);

    QCOMPARE(model.length(), 3);
    // Reads length as a Q_PROPERTY as well as through the getter, because readableFromQml binds to
    // the same property.
    QCOMPARE(model.property("length").toInt(), 3);
    const QVariantMap second = model.get(1);
    QCOMPARE(second, (QVariantMap{{"outcome", 10}, {"label", "b"}}));
    const QVariantMap third = model.get(2);
    // QVariantMap keys come back sorted, so "label" precedes "outcome"; a row that never set role
    // 258 still lists its name.
    QCOMPARE(third.keys(), (QStringList{"label", "outcome"}));
    QVERIFY(!third.value("label").isValid());
    QCOMPARE(RoleItemModel::getModelData(&model, 0), (QVariantMap{{"outcome", 1}, {"label", "a"}}));
}

void TestRoleItemModel::rowsOutsideTheModel_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("row");

    // Each row lies outside the model: -1, exactly the row count, a far index, and row 0 of an
    // empty model. Every one must give all role names mapped to invalid values.
    QTest::newRow("-1") << 3 << -1;
    QTest::newRow("length") << 3 << 3;
    QTest::newRow("far beyond") << 3 << 1000000;
    QTest::newRow("empty model") << 0 << 0;
}

void TestRoleItemModel::rowsOutsideTheModel()
{
    QFETCH(int, rows);
    QFETCH(int, row);

    RoleItemModel model({{257, "outcome"}, {258, "label"}});
    for (int i = 0; i < rows; ++i)
        appendRow(model, i, "x");
    const QVariantMap map = model.get(row);
    QCOMPARE(map.keys(), (QStringList{"label", "outcome"}));
    for (const QVariant& value : map)
        QVERIFY(!value.isValid());
}

// One key per name, holding the value of the role met later in the hash's
// order; a name ends at its first zero byte.
void TestRoleItemModel::sameNameTwice()
{
    RoleItemModel model({{257, "value"}, {258, "value"}, {259, QByteArray("cut\0off", 7)}});
    auto* item = new QStandardItem;
    item->setData("first", 257);
    item->setData("second", 258);
    item->setData("third", 259);
    model.appendRow(item);

    const QVariantMap map = model.get(0);
    QCOMPARE(map.keys(), (QStringList{"cut", "value"}));
    // Which of the two "value" roles wins depends on QHash iteration order. The expected value is
    // therefore found by walking roleNames() in that same order and keeping the last match.
    QVariant later;
    const QHash<int, QByteArray> roles = model.roleNames();
    for (auto it = roles.constBegin(); it != roles.constEnd(); ++it) {
        if (it.value() == "value")
            later = item->data(it.key());
    }
    QCOMPARE(map.value("value"), later);
    QCOMPARE(map.value("cut"), QVariant("third"));
}

void TestRoleItemModel::lengthIsSignalledByTheOwner()
{
    RoleItemModel model({{257, "outcome"}});
    // The model does not emit lengthChanged on its own inserts or removals, so the count stays 0
    // until the emit below, which is how an owner refreshes bindings.
    QSignalSpy length(&model, &RoleItemModel::lengthChanged);
    appendRow(model, 1);
    model.removeRows(0, 1);
    appendRow(model, 2);
    QCOMPARE(length.count(), 0);
    emit model.lengthChanged();
    QCOMPARE(length.count(), 1);
    QCOMPARE(model.length(), 1);
}

void TestRoleItemModel::readableFromQml()
{
    RoleItemModel model({{257, "outcome"}});
    appendRow(model, 0.75);
    appendRow(model, 0.5);

    QQmlEngine engine;
    // Registered as a context property, so QML reaches the length property and the invokable get()
    // by the name "outcomes".
    engine.rootContext()->setContextProperty("outcomes", &model);
    QQmlComponent component(&engine);
    // get(5) is past the two rows; its outcome is an invalid QVariant, which QML reads as
    // undefined.
    component.setData("import QtQml 2.0\n"
                      "QtObject {\n"
                      "  property int rows: outcomes.length\n"
                      "  property real second: outcomes.get(1).outcome\n"
                      "  property bool outsideUndefined: outcomes.get(5).outcome === undefined\n"
                      "}\n",
                      QUrl());
    // Declared after the engine, so the created object is destroyed before the engine it came
    // from.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("rows").toInt(), 2);
    QCOMPARE(object->property("second").toDouble(), 0.5);
    QVERIFY(object->property("outsideUndefined").toBool());

    appendRow(model, 1.0);
    // Without this emit the rows binding would keep its old value of 2.
    emit model.lengthChanged();
    QCOMPARE(object->property("rows").toInt(), 3);
}

QTEST_MAIN(TestRoleItemModel)
#include "tst_roleitemmodel.moc"
