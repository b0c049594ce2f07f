#include <QtTest>
class TestJournal : public QObject { Q_OBJECT private Q_SLOTS: void placeholder() { QVERIFY(true); } };
QTEST_MAIN(TestJournal)
#include "test_journal.moc"
