#include <QtTest>
class TestApp : public QObject { Q_OBJECT private Q_SLOTS: void placeholder() { QVERIFY(true); } };
QTEST_GUILESS_MAIN(TestApp)
#include "test_app.moc"
