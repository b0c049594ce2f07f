#pragma once

#include "store/database.h"
#include "store/ledgerstore.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// A new ledger in a folder of its own, opened, with two users, "我" (m_me) and "家人" (m_other).
// A test class derives from it beside QObject, calls createLedger() from init() and closeLedger()
// from cleanup(), and opens the stores it tests over m_store in openStores().
class StoreFixture
{
public:
    virtual ~StoreFixture() = default;

protected:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<LedgerDatabase> m_db;
    std::unique_ptr<LedgerStore> m_store;
    int m_me = 0;
    int m_other = 0;

    void createLedger();
    // Closes what is open and opens the ledger file again, as the next start of the program would.
    void openLedger();
    void closeLedger();
    // The stores over m_db or m_store, made after them and dropped before them.
    virtual void openStores() {}
    virtual void closeStores() {}

    // Every entry the user has.
    QList<Entry> entriesOf(int user);
};
