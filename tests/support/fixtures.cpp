#include "tests/support/fixtures.h"

#include <QFile>
#include <QtTest>

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

Entry makeEntry(int user, int type, QDate date, const QString &item, double money, const QString &remark)
{
    Entry e;
    e.userId = user;
    e.type = type;
    e.date = date;
    e.item = item;
    e.money = money;
    e.remark = remark;
    return e;
}
