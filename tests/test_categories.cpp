#include <QtTest>
class TestCategories : public QObject { Q_OBJECT private Q_SLOTS: void placeholder() { QVERIFY(true); } };
QTEST_MAIN(TestCategories)
#include "test_categories.moc"
