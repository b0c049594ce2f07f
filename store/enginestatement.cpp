/*
 * Runs SQL through SQLite's own interface with prepared statements cached per connection in a map
 * keyed by the SQL text. A constructor leases the cached statement when it is not running;
 * otherwise it prepares a new one, which enters the cache only when the text has no entry yet. The
 * destructor resets the statement, clears its bindings and frees the slot for the next lease. Bind
 * and column methods convert directly between Qt types and engine values, and every engine failure
 * becomes an AppError carrying the connection's message.
 */
#include "store/enginestatement.h"

#include "base/apperror.h"

#include <sqlite3.h>

// Shared by the cache and each lease; the statement is finalized when the last owner drops it, so
// an uncached nested statement ends with its lease.
struct LedgerDatabase::EngineSlot {
    sqlite3_stmt *stmt = nullptr;
    bool running = false;
    ~EngineSlot() { sqlite3_finalize(stmt); }
};

namespace
{

[[noreturn]] void throwEngineError(sqlite3 *engine)
{
    throw AppError(describeEngineText(QString::fromUtf8(sqlite3_errmsg(engine))));
}

} // namespace

EngineStatement::EngineStatement(LedgerDatabase &db, const char *sql)
{
    sqlite3 *engine = db.engine();
    // A view of sql without a copy, valid only for this look-up; the insert below copies the text.
    const QByteArray key = QByteArray::fromRawData(sql, qsizetype(qstrlen(sql)));
    const auto it = db.m_enginePrepared.constFind(key);
    // A running statement belongs to an outer lease, so a nested use prepares its own.
    if (it != db.m_enginePrepared.constEnd() && !(*it)->running) {
        m_slot = *it;
    } else {
        m_slot = std::make_shared<LedgerDatabase::EngineSlot>();
        if (sqlite3_prepare_v3(engine, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_slot->stmt, nullptr) !=
            SQLITE_OK)
            throwEngineError(engine);
        // The key's own copy: sql need not outlive the cache.
        if (it == db.m_enginePrepared.constEnd()) db.m_enginePrepared.insert(QByteArray(sql), m_slot);
    }
    m_stmt = m_slot->stmt;
    m_slot->running = true;
}

EngineStatement::~EngineStatement()
{
    // Resetting before clearing the bindings leaves a finished or failed run ready for the next
    // lease.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    m_slot->running = false;
}

void EngineStatement::bind(int index, int value)
{
    if (sqlite3_bind_int(m_stmt, index, value) != SQLITE_OK) throwEngineError(sqlite3_db_handle(m_stmt));
}

void EngineStatement::bind(int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // An empty text is bound as one, never as NULL.
    if (sqlite3_bind_text(m_stmt, index, utf8.isNull() ? "" : utf8.constData(), int(utf8.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        throwEngineError(sqlite3_db_handle(m_stmt));
}

void EngineStatement::bind(int index, QDate day)
{
    // The ISO text from the day's numbers: no string formatting for every row of a large delete.
    int y = 0, m = 0, d = 0;
    day.getDate(&y, &m, &d);
    // An invalid day or a year outside four digits falls back to Qt's formatting.
    if (!day.isValid() || y < 0 || y > 9999) {
        bind(index, day.toString(Qt::ISODate));
        return;
    }
    // For 2011-04-05 the digits are 2011/1000=2, 2011/100%10=0, 2011/10%10=1 and 2011%10=1, then
    // 0,4 and 0,5.
    const char text[10] = {char('0' + y / 1000),
                           char('0' + y / 100 % 10),
                           char('0' + y / 10 % 10),
                           char('0' + y % 10),
                           '-',
                           char('0' + m / 10),
                           char('0' + m % 10),
                           '-',
                           char('0' + d / 10),
                           char('0' + d % 10)};
    if (sqlite3_bind_text(m_stmt, index, text, 10, SQLITE_TRANSIENT) != SQLITE_OK)
        throwEngineError(sqlite3_db_handle(m_stmt));
}

bool EngineStatement::next()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // throwEngineError never returns, so this path needs no return value.
    throwEngineError(sqlite3_db_handle(m_stmt));
}

void EngineStatement::reset()
{
    sqlite3_reset(m_stmt);
}

int EngineStatement::changes() const
{
    // The count comes from the connection, so it reflects its latest completed write.
    return sqlite3_changes(sqlite3_db_handle(m_stmt));
}

int EngineStatement::intAt(int column) const
{
    return sqlite3_column_int(m_stmt, column);
}

double EngineStatement::doubleAt(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString EngineStatement::textAt(int column, TextCache &cache) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    // A NULL column has no text pointer and reads as an empty text.
    return cache.text(QByteArrayView(text ? text : "", sqlite3_column_bytes(m_stmt, column)));
}

QString TextCache::text(QByteArrayView bytes)
{
    if (bytes.isEmpty()) return QString(QLatin1String(""));
    // One of 128 slots by hash; a different text in the same slot replaces the one held.
    Slot &slot = m_slots[qHash(bytes) % kSlots];
    if (QByteArrayView(slot.bytes) != bytes) {
        slot.bytes = bytes.toByteArray();
        slot.text = QString::fromUtf8(bytes);
    }
    return slot.text;
}

QDate EngineStatement::dateAt(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return text ? dateFromIsoBytes(text, sqlite3_column_bytes(m_stmt, column)) : QDate();
}

QDate dateFromIsoBytes(const char *bytes, qsizetype size)
{
    // Only exactly "YYYY-MM-DD" is parsed; any other length or separator gives an invalid date.
    if (size != 10 || bytes[4] != '-' || bytes[7] != '-') return {};
    int parts[3] = {0, 0, 0};
    const int starts[3] = {0, 5, 8};
    const int lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p) {
        for (int i = starts[p]; i < starts[p] + lengths[p]; ++i) {
            // A byte below '0' wraps to a large unsigned value, so one test rejects non-digits on
            // both sides.
            const unsigned digit = unsigned(bytes[i]) - unsigned('0');
            if (digit > 9) return {};
            parts[p] = parts[p] * 10 + int(digit);
        }
    }
    // QDate's own arithmetic refuses a day the month lacks, as the ISO parser does.
    return QDate(parts[0], parts[1], parts[2]);
}
