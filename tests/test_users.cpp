#include <QtTest>
class TestUsers : public QObject { Q_OBJECT private Q_SLOTS: void placeholder() { QVERIFY(true); } };
QTEST_MAIN(TestUsers)
#include "test_users.moc"
