#pragma once

#include "store/ledgerstore.h"

#include <QByteArray>
#include <QString>

// A file's bytes, or none when it cannot be read.
QByteArray readBytes(const QString &path);
// Writes the bytes over the file; a failure fails the running test.
void writeBytes(const QString &path, const QByteArray &bytes);

Entry makeEntry(int user, int type, QDate date, const QString &item, double money,
                const QString &remark = {});
