// The recycle bin's side of the ledger: what deletes, an import's undo and edits took from entries,
// kept as copies in qinghe_bin (the extension step "bin"), and their restore as new entries.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <limits>
#include <memory>

class EngineStatement;
class LedgerDatabase;
class LedgerStore;

// What happened to an entry whose content the bin keeps. Stored as its number: never renumber one.
enum class BinOperation { Deleted = 1, EditedBefore = 2, ImportUndone = 3 };

// 删除, 修改前, 撤销导入; 其他 for a number this program does not know.
QString binOperationText(int operation);

// One action that keeps entries in the bin (a delete of many rows, one edit): its rows share the
// group and the time.
struct BinAction {
    BinOperation operation = BinOperation::Deleted;
    int groupId = 0;
    QString keptAt; // local time, ISO "yyyy-MM-ddTHH:mm:ss"
};

// A new group at the present time. Call it inside the write transaction of the change.
BinAction beginBinAction(LedgerDatabase &db, BinOperation operation);

// Keeps the content the user's entry entryId has now (type, date, item, amount as stored, remark,
// and where it was imported from) in the bin under action. Any write path calls it inside its
// write transaction, before it deletes or changes the entry: the copy then stands or falls with
// the change. False, and nothing kept, when the user has no entry of that id.
bool keepEntryInBin(LedgerDatabase &db, const BinAction &action, int entryId, int userId);

// keepEntryInBin for the many entries of one action (a delete of many rows): its statement is
// prepared and given the action once. Hold it only while no other window can act (between the
// progress calls of a long delete, none is held).
class BinKeeper
{
public:
    BinKeeper(LedgerDatabase &db, const BinAction &action);
    ~BinKeeper();
    BinKeeper(const BinKeeper &) = delete;
    BinKeeper &operator=(const BinKeeper &) = delete;
    bool keep(int entryId, int userId);

private:
    std::unique_ptr<EngineStatement> m_keep;
};

// The same for the entries of an import that were not edited since; returns how many were kept.
int keepUneditedImportInBin(LedgerDatabase &db, const BinAction &action, int userId, int batchId);

// One row of the bin as the window lists it.
struct BinEntry {
    int binId = 0;
    int groupId = 0;
    QString keptAt;
    int operation = 0;
    int type = 0;
    QDate date;
    QString item;
    double money = 0;
    QString remark;
};

// Called once for each bin row a read finds; the texts are the caller's to take.
using BinVisitor = std::function<void(BinEntry &)>;

// The bin of one connection, for the window and the start-up. Every write runs in one transaction.
class RecycleBin
{
public:
    // Rows are kept this many days unless the ledger says otherwise.
    static constexpr int kDefaultKeepDays = 90;

    explicit RecycleBin(LedgerStore &store);

    // The user's rows, newest first.
    void read(int userId, const BinVisitor &visit);
    QList<BinEntry> rows(int userId);
    int count(int userId);
    // How many rows the user has and the newest of them, read together: what a question about
    // emptying the bin counts.
    struct Contents {
        int count = 0;
        int lastBinId = 0;
    };
    Contents contents(int userId);

    // Adds each row's content as a new entry under the smallest free id of that moment (the oldest
    // row first) and takes the rows out of the bin, all or none. A row of a delete or an import's
    // undo brings its import back with it; a 修改前 row is a new entry of its own. AppError when a
    // row is no longer in the user's bin. Returns the new entries' ids.
    QList<int> restore(int userId, const QList<int> &binIds);
    // The rows of the group the row belongs to, oldest first; empty when the row is gone.
    QList<int> groupOf(int userId, int binId);
    // Removes the user's rows for good; returns how many went.
    int erase(int userId, const QList<int> &binIds);
    // Removes the user's rows up to upToBinId (all of them without it): rows another copy keeps
    // after the question was asked stay.
    int empty(int userId, int upToBinId = std::numeric_limits<int>::max());

    int keepDays();
    void setKeepDays(int days);
    // Removes every user's rows kept before today - keepDays(), once per day: false when the bin was
    // already purged on today.
    bool purgeOncePerDay(QDate today);

private:
    LedgerDatabase &m_db;
    LedgerStore &m_store;
};
