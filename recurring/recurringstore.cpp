/*
 * Keeps recurring rules and the decisions on their due dates in two tables, and books posted dates
 * through LedgerStore. A postings row keyed by rule and due date marks the date decided: with the
 * entry's id when posted, or with skipped = 1 and no id. due() lists each date from a rule's start
 * to today that has no such row. post() and skip() check again inside a write transaction that the
 * date still belongs to the rule and is undecided. updateRule() records a changed rhythm's past
 * dates as skipped.
 */
#include "recurring/recurringstore.h"

#include "base/apperror.h"
#include "base/dates.h"
#include "store/database.h"
#include "store/ledgerstore.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <algorithm>

namespace
{

// readRule() reads the columns by index in this order, and addRule()'s twelve placeholders bind in
// it, so a column added here needs both changed.
const QString kRuleColumns = QStringLiteral("ruleid, userid, listtype, theitem, cents, theexp, startdate, "
                                            "period, dueday, duemonth, enddate, autopost");

RecurringRule readRule(const QSqlQuery &q)
{
    RecurringRule rule;
    rule.id = q.value(0).toInt();
    rule.userId = q.value(1).toInt();
    rule.type = q.value(2).toInt();
    rule.item = q.value(3).toString();
    rule.amount = Cents(q.value(4).toLongLong());
    rule.remark = q.value(5).toString();
    rule.start = dates::fromSql(q.value(6).toString());
    rule.period = RecurringPeriod(q.value(7).toInt());
    rule.day = q.value(8).toInt();
    rule.month = q.value(9).toInt();
    if (!q.value(10).isNull()) rule.end = dates::fromSql(q.value(10).toString());
    rule.autoPost = q.value(11).toInt() != 0;
    return rule;
}

// An empty text must stay an empty text: a null QString would be stored as NULL.
QVariant text(const QString &value)
{
    return value.isNull() ? QString(QLatin1String("")) : value;
}

QVariant endValue(const RecurringRule &rule)
{
    // An empty QVariant binds as NULL, which readRule() reads back as a rule without end.
    return rule.end ? QVariant(dates::toSql(*rule.end)) : QVariant();
}

// Only a yearly rule has a month; the others store 1 so that the column stays within its check.
int storedMonth(const RecurringRule &rule)
{
    return rule.period == RecurringPeriod::Yearly ? rule.month : 1;
}

} // namespace

// The postings live in the same database as the entries, which lets post() write both in one
// transaction.
RecurringStore::RecurringStore(LedgerStore &entries) : m_entries(entries), m_db(entries.database()) {}

QList<RecurringRule> RecurringStore::rules(int userId)
{
    return m_db.select(
        QStringLiteral("SELECT %1 FROM qinghe_recurring_rules WHERE userid = ? ORDER BY theitem, ruleid")
            .arg(kRuleColumns),
        {userId}, readRule);
}

std::optional<RecurringRule> RecurringStore::rule(int userId, int ruleId)
{
    return m_db.selectOne(
        QStringLiteral("SELECT %1 FROM qinghe_recurring_rules WHERE ruleid = ? AND userid = ?")
            .arg(kRuleColumns),
        {ruleId, userId}, readRule);
}

int RecurringStore::addRule(const RecurringRule &rule)
{
    requireValidRule(rule);
    WriteTransaction tx(m_db);
    // The next id is read within the same write transaction as the insert: ids 1, 2 and 5 give 6,
    // and an empty table gives 1.
    const int id =
        *m_db.selectOne(QStringLiteral("SELECT coalesce(max(ruleid), 0) + 1 FROM qinghe_recurring_rules"), {},
                        [](const QSqlQuery &q) { return q.value(0).toInt(); });
    m_db.execute(
        QStringLiteral("INSERT INTO qinghe_recurring_rules(%1) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(kRuleColumns),
        {id, rule.userId, rule.type, rule.item, rule.amount.value(), text(rule.remark),
         dates::toSql(rule.start), int(rule.period), rule.day, storedMonth(rule), endValue(rule),
         int(rule.autoPost)});
    tx.commit();
    return id;
}

void RecurringStore::updateRule(const RecurringRule &rule)
{
    requireValidRule(rule);
    WriteTransaction tx(m_db);
    // Read inside the transaction, so the rhythm is compared with the rule as stored at this
    // moment.
    const std::optional<RecurringRule> before = this->rule(rule.userId, rule.id);
    if (!before) throw AppError(QStringLiteral("这条定期收支已被删除。"));
    m_db.execute(
        QStringLiteral("UPDATE qinghe_recurring_rules SET listtype = ?, theitem = ?, cents = ?, theexp = ?,"
                       " startdate = ?, period = ?, dueday = ?, duemonth = ?, enddate = ?, autopost = ?"
                       " WHERE ruleid = ? AND userid = ?"),
        {rule.type, rule.item, rule.amount.value(), text(rule.remark), dates::toSql(rule.start),
         int(rule.period), rule.day, storedMonth(rule), endValue(rule), int(rule.autoPost), rule.id,
         rule.userId});
    // A new rhythm has new dates in the months already booked: they count as decided up to the last
    // decided date, or a moved payday would book every past month a second time.
    const bool newRhythm = before->start != rule.start || before->period != rule.period ||
                           before->day != rule.day || storedMonth(*before) != storedMonth(rule);
    // HAVING count(*) > 0 returns no row for a rule with no decided dates, so lastDecided is none
    // and nothing is marked, rather than a NULL maximum.
    const std::optional<QString> lastDecided =
        newRhythm ? m_db.selectOne(QStringLiteral("SELECT max(duedate) FROM qinghe_recurring_postings"
                                                  " WHERE ruleid = ? HAVING count(*) > 0"),
                                   {rule.id}, [](const QSqlQuery &q) { return q.value(0).toString(); })
                  : std::nullopt;
    // Example: a monthly rule started in January, decided up to 25 March and moved from the 25th
    // to the 10th, gets 10 January through 10 March recorded as skipped. INSERT OR IGNORE keeps
    // dates already decided.
    if (lastDecided)
        for (const QDate &date : dueDates(rule, rule.start, dates::fromSql(*lastDecided)))
            m_db.execute(QStringLiteral("INSERT OR IGNORE INTO qinghe_recurring_postings(ruleid, duedate,"
                                        " listid, skipped) VALUES(?, ?, NULL, 1)"),
                         {rule.id, dates::toSql(date)});
    tx.commit();
}

void RecurringStore::removeRule(int userId, int ruleId)
{
    m_db.execute(QStringLiteral("DELETE FROM qinghe_recurring_rules WHERE ruleid = ? AND userid = ?"),
                 {ruleId, userId});
}

QList<DueOccurrence> RecurringStore::due(int userId, QDate today)
{
    // The decided dates first, then the rules: a date another copy decides in between is listed,
    // and post() and skip() find it decided under their write lock.
    QHash<int, QSet<QString>> decided;
    // Only postings of the user's own rules are read, keyed by rule id, with the date in the
    // stored text form that the loop below compares.
    m_db.select(QStringLiteral("SELECT p.ruleid, p.duedate FROM qinghe_recurring_postings p"
                               " JOIN qinghe_recurring_rules r USING(ruleid) WHERE r.userid = ?"),
                {userId}, [&](const QSqlQuery &q) {
                    decided[q.value(0).toInt()].insert(q.value(1).toString());
                    return 0;
                });
    QList<DueOccurrence> found;
    for (const RecurringRule &r : rules(userId)) {
        // A rule without postings gets an empty set, so all its dates from the start to today are
        // listed.
        const QSet<QString> done = decided.value(r.id);
        for (const QDate &date : dueDates(r, r.start, today))
            if (!done.contains(dates::toSql(date))) found.append(DueOccurrence{r, date});
    }
    // stable_sort keeps the rules' item-and-id order among occurrences of the same date.
    std::stable_sort(found.begin(), found.end(),
                     [](const DueOccurrence &a, const DueOccurrence &b) { return a.due < b.due; });
    return found;
}

RecurringRule RecurringStore::requireDueDate(int userId, int ruleId, QDate due)
{
    const std::optional<RecurringRule> r = rule(userId, ruleId);
    if (!r) throw AppError(QStringLiteral("这条定期收支已被删除。"));
    // The one-day range yields nothing when the rule's current rhythm, start or end no longer
    // produces this date.
    if (dueDates(*r, due, due).isEmpty())
        throw AppError(QStringLiteral("这条定期收支已被修改，%1不再是它的日期。").arg(dates::shortText(due)));
    return *r;
}

std::optional<int> RecurringStore::post(int userId, int ruleId, QDate due,
                                        const std::optional<PostedContent> &content)
{
    WriteTransaction tx(m_db);
    const RecurringRule r = requireDueDate(userId, ruleId, due);
    const bool decided =
        m_db.selectOne(
                QStringLiteral("SELECT 1 FROM qinghe_recurring_postings WHERE ruleid = ? AND duedate = ?"),
                {ruleId, dates::toSql(due)}, [](const QSqlQuery &) { return true; })
            .has_value();
    // Returning before the commit writes nothing.
    if (decided) return std::nullopt;
    // With no content given, the rule's item, amount and remark are booked on the due date itself.
    const PostedContent booked = content.value_or(PostedContent{due, r.item, r.amount, r.remark});
    if (booked.item.trimmed().isEmpty()) throw AppError(QStringLiteral("请填写项目。"));
    if (!booked.date.isValid()) throw AppError(QStringLiteral("日期格式不正确。"));
    // The entry's id goes into the posting row below, so the entry and its record commit together.
    const int id = m_entries.addEntry(
        Entry{0, r.type, userId, booked.date, booked.item, booked.amount.toAmount(), booked.remark});
    m_db.execute(QStringLiteral("INSERT INTO qinghe_recurring_postings(ruleid, duedate, listid, skipped)"
                                " VALUES(?, ?, ?, 0)"),
                 {ruleId, dates::toSql(due), id});
    tx.commit();
    return id;
}

bool RecurringStore::skip(int userId, int ruleId, QDate due)
{
    WriteTransaction tx(m_db);
    requireDueDate(userId, ruleId, due);
    // execute() returns the number of rows changed: 0 when the date already has a row, which
    // becomes false.
    const int added = m_db.execute(QStringLiteral("INSERT OR IGNORE INTO qinghe_recurring_postings(ruleid,"
                                                  " duedate, listid, skipped) VALUES(?, ?, NULL, 1)"),
                                   {ruleId, dates::toSql(due)});
    tx.commit();
    return added > 0;
}

QList<DueOccurrence> RecurringStore::postAutomatic(int userId, QDate today,
                                                   const std::function<void(const DueOccurrence &)> &onPosted)
{
    QList<DueOccurrence> posted;
    for (const DueOccurrence &occurrence : due(userId, today)) {
        // The due list is read once. post() returns none for a date decided since then, and that
        // date is neither listed nor reported. An AppError from post() ends the loop, and the
        // earlier posts stay committed.
        if (!occurrence.rule.autoPost || !post(userId, occurrence.rule.id, occurrence.due)) continue;
        posted.append(occurrence);
        if (onPosted) onPosted(occurrence);
    }
    return posted;
}
