#pragma once

#include "base/cents.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class LedgerDatabase;
enum class BackupStep;

enum RecordType { Expense = 1, Income = 2 };

struct User {
    int id = 0;
    QString name;
    QString pass; // the password digest, or empty for a user without password
};

struct Entry {
    int id = 0;
    int type = Expense;
    int userId = 0;
    QDate date;
    QString item;
    double money = 0;
    QString remark;
};

// One day of a range with its sums per record type in whole cents, each amount rounded at the cent
// as the lists show it, exact at any size; nothing for a type the day has no entry of.
struct DayTotals {
    QDate date;
    std::optional<CentsTotal> expenseCents;
    std::optional<CentsTotal> incomeCents;
};

// An entry as a list row shows it: ids are reused, so the id alone does not say which entry the
// row showed. amountText is the row's amount cell ("0.00").
struct ShownEntry {
    int id = 0;
    int type = Expense;
    QDate date;
    QString item;
    QString amountText;
    QString remark;
};

// One entry as a read hands it over, for the caller to build its own row from in place: the texts
// are the caller's to take (std::move), so that no entry is copied on its way into a list or a report.
struct EntryFields {
    int id = 0;
    int type = Expense;
    QDate date;
    QString item;
    double money = 0;
    QString remark;
};

// Called once for each entry a read finds, in the read's order.
using EntryVisitor = std::function<void(EntryFields &)>;

// Told how many of a delete's rows are done (done of total); returns false to stop the delete,
// which then changes nothing.
using DeleteProgress = std::function<bool(qsizetype done, qsizetype total)>;

struct ItemSum {
    QString item;
    CentsTotal cents;
};

// Every statement of the program, each with bound values, returning plain values.
class LedgerStore
{
public:
    explicit LedgerStore(LedgerDatabase &db) : m_db(db) {}
    // The connection, for the stores of other tables that add entries through this one and for
    // what checks and repairs the ledger as a whole (check/).
    LedgerDatabase &database() { return m_db; }

    // Start-up's one call: creates the ledger when it is missing, calls afterCreate, then opens it.
    void openOrCreate(const QString &path, const std::function<void()> &afterCreate);

    // Opens the ledger in a PostgreSQL database instead of a file (LedgerDatabase::openServer).
    void openServer(const QString &connectionString, const QString &password = {});

    // The whole ledger, compacted, into the backup file target (store/backup.h).
    void backupTo(const QString &target, const QString &leftoverTempPath);
    // The checked content of candidate in place of the ledger's, the replaced one kept at keepPath.
    // tick is told now and then while it runs (store/backup.h).
    void restoreFrom(const QString &candidate, const QString &workCopyPath, const QString &keepPath,
                     const std::function<void()> &tick = {});
    // A test seam: called at each step of this store's backups and restores, and may throw to make
    // that step fail.
    void setBackupStepHook(std::function<void(BackupStep)> hook) { m_backupStepHook = std::move(hook); }

    // Users, in ascending id order.
    QList<User> users();
    std::optional<User> user(int userId);
    // Adds a user under the smallest positive id no user has; returns that id.
    int addUser(const QString &name, const QString &pass);
    // Deletes the user; the relation deletes the user's entries with it.
    void deleteUser(int userId);
    void setPass(int userId, const QString &pass);

    // The smallest positive id that no entry of any user has, else the highest + 1; "帐目编号已用完。"
    // when every id up to 2,147,483,647 is taken. Call it inside the write transaction of the insert.
    int nextEntryId();
    // Chooses the id and inserts the entry in one transaction; returns the id.
    int addEntry(const Entry &entry);
    // One user's entries of one record type on one day, in the order they were entered.
    QList<Entry> dayEntries(int userId, int type, QDate day);
    void readDayEntries(int userId, int type, QDate day, const EntryVisitor &visit);

    // Deletes the rows' entries, all or none, each kept in the recycle bin in the same transaction
    // (one group for the delete): when one row no longer matches an entry of this user
    // (same id, date, type, item, remark and amount as shown), nothing is deleted and
    // StaleEntryError is thrown. progress is told now and then; when it returns false, nothing is
    // deleted and this returns false.
    bool deleteEntries(const QList<ShownEntry> &rows, int userId, const DeleteProgress &progress = {});
    // Changes item, amount and remark of the entry the row shows, its content before kept in the
    // recycle bin in the same transaction; StaleEntryError, and no change, when the entry is no
    // longer as shown. A change to what the entry already holds writes nothing.
    void updateEntry(const ShownEntry &shown, int userId, const QString &item, double money,
                     const QString &remark);

    // The user's entries on the given days, ascending by day.
    QList<Entry> entriesOnDays(int userId, const QList<QDate> &days);
    // The user's entries in [from, to], by day and within a day in the order they were entered.
    QList<Entry> rangeEntries(int userId, QDate from, QDate to);
    void readRangeEntries(int userId, QDate from, QDate to, const EntryVisitor &visit);
    // Each day in [from, to] with entries of the user, ascending, with its sums: one pass over the
    // covering index gives the day rows and the range's totals alike. A day whose entries all have
    // another record type is listed without sums.
    QList<DayTotals> rangeDaySums(int userId, QDate from, QDate to);
    // Sums per item text (exact, code unit by code unit) of one record type over [from, to],
    // ordered by the item text.
    QList<ItemSum> itemSums(int userId, int type, QDate from, QDate to);

private:
    LedgerDatabase &m_db;
    std::function<void(BackupStep)> m_backupStepHook;
    // When the free-id ranges were last checked: the connection's generation and data version.
    int m_idsCheckedGeneration = -1;
    qint64 m_idsCheckedVersion = -1;
};
