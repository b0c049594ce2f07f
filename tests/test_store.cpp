#include <QtTest>
class TestStore : public QObject { Q_OBJECT private Q_SLOTS: void placeholder() { QVERIFY(true); } };
QTEST_GUILESS_MAIN(TestStore)
#include "test_store.moc"
