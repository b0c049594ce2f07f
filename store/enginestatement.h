// The store's statements that handle many rows, run through SQLite's own interface on the
// connection Qt SQL opened: prepared once per connection and kept, values bound and read by type,
// with no QVariant per value. Only store/ uses it; the store's functions stay free of the engine.
#pragma once

#include "store/database.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <memory>

class EngineStatement
{
public:
    // Leases sql's statement of the connection; a statement still running (a nested use) is
    // prepared again for this lease alone. Throws AppError when the connection is not open.
    EngineStatement(LedgerDatabase &db, const char *sql);
    // Resets the statement and clears its values, whatever happened.
    ~EngineStatement();
    EngineStatement(const EngineStatement &) = delete;
    EngineStatement &operator=(const EngineStatement &) = delete;

    // Values from 1, as the engine counts them.
    void bind(int index, int value);
    void bind(int index, const QString &text);
    // As the table stores a day: "YYYY-MM-DD".
    void bind(int index, QDate day);

    // The next row; false once there is none. Throws AppError in the user's words.
    bool next();
    // Back to before the first row, for the next run with other values.
    void reset();
    // How many rows the last run of a write changed, not counting what its triggers changed.
    int changes() const;

    int intAt(int column) const;
    double doubleAt(int column) const;
    // A text, made once for bytes that come again (see TextCache). An empty text is an empty
    // QString, never a null one.
    QString textAt(int column, class TextCache &cache) const;
    // An ISO date ("YYYY-MM-DD") read from its bytes; an invalid QDate for any other text.
    QDate dateAt(int column) const;

private:
    std::shared_ptr<LedgerDatabase::EngineSlot> m_slot;
    sqlite3_stmt *m_stmt;
};

// The texts a read made, by their bytes, so that a text that comes again (a ledger's items come from a
// short list, many remarks are the same few words) is one shared QString instead of a conversion, an
// allocation and a copy in memory per row. A text that does not come again costs one more
// allocation; slots are few and overwritten, so nothing grows with the read.
class TextCache
{
public:
    QString text(QByteArrayView bytes);

private:
    static constexpr size_t kSlots = 128;
    struct Slot {
        QByteArray bytes;
        QString text;
    };
    Slot m_slots[kSlots];
};

// The day an ISO date's bytes name ("2011-04-05"), without going through a string parser; an invalid
// QDate for bytes of another shape or a day that does not exist.
QDate dateFromIsoBytes(const char *bytes, qsizetype size);
