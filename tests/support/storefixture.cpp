/*
 * Sets up a new ledger file in the fixture's folder and opens it with two users. openLedger and
 * closeLedger keep the order stores, then m_store, then m_db, both when making them and (reversed)
 * when dropping them.
 */
#include "tests/support/storefixture.h"

#include <QFile>
#include <QtTest>

void StoreFixture::createLedger()
{
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("db.mdb"));
    // m_dir outlives each test, so any ledger left by an earlier test is removed first.
    QFile::remove(m_path);
    LedgerDatabase::createFile(m_path);
    openLedger();
    m_me = m_store->addUser(QStringLiteral("我"), QString());
    m_other = m_store->addUser(QStringLiteral("家人"), QString());
}

void StoreFixture::openLedger()
{
    closeLedger();
    m_db = std::make_unique<LedgerDatabase>();
    m_db->open(m_path);
    m_store = std::make_unique<LedgerStore>(*m_db);
    openStores();
}

void StoreFixture::closeLedger()
{
    closeStores();
    m_store.reset();
    m_db.reset();
}

QList<Entry> StoreFixture::entriesOf(int user)
{
    // The date range is wide enough to cover every date a test writes.
    return m_store->rangeEntries(user, QDate(2000, 1, 1), QDate(2099, 1, 1));
}
