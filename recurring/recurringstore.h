#pragma once

#include "recurring/recurringrules.h"

#include <QDate>
#include <QList>
#include <functional>
#include <optional>

class LedgerDatabase;
class LedgerStore;

// One due date of a rule, with the rule as it stood when the date was found.
struct DueOccurrence {
    RecurringRule rule;
    QDate due;
};

// What an occurrence books: the rule's content, or what the user changed it to before posting.
struct PostedContent {
    QDate date;
    QString item;
    Cents amount;
    QString remark;
};

// The user's recurring rules and the decisions on their due dates (the extension step
// `recurring`). Each due date of a rule is decided once: posted (the entry and its record commit in
// one transaction) or skipped.
class RecurringStore
{
public:
    explicit RecurringStore(LedgerStore &entries);

    // The user's rules, by item and id.
    QList<RecurringRule> rules(int userId);
    // Adds the rule (refused when not valid); returns its id.
    int addRule(const RecurringRule &rule);
    // Changes the user's rule of that id; refused when it is gone. Dates decided stay decided.
    void updateRule(const RecurringRule &rule);
    // Removes the user's rule and its record of decided dates; the entries it posted stay.
    void removeRule(int userId, int ruleId);

    // The user's due dates up to today that no one decided yet, by date and rule. After its last
    // decided date a rule's dates are all due; an earlier one is listed only when it was left
    // undecided while a later one was posted or skipped.
    QList<DueOccurrence> due(int userId, QDate today);
    // Books the occurrence as an ordinary entry (the smallest free id, as every add) with its record
    // in one write transaction; the rule's content when content is none. Returns the entry's id, or
    // nothing when the date was decided meanwhile (another copy of the program), which writes
    // nothing. Refused when the rule is gone or the date is no longer one of its due dates.
    std::optional<int> post(int userId, int ruleId, QDate due,
                            const std::optional<PostedContent> &content = std::nullopt);
    // Records the date as skipped, so that it is not offered again; false when it was decided already.
    // Refused, as post() is, when the rule is gone or the date no longer one of its due dates.
    bool skip(int userId, int ruleId, QDate due);
    // Posts every due date of the user's rules marked 自动记入, each in a transaction of its own, so
    // that a stop in the middle leaves the rest for the next time; returns those it posted.
    // onPosted, when given, is told of each right after its commit.
    QList<DueOccurrence> postAutomatic(int userId, QDate today,
                                       const std::function<void(const DueOccurrence &)> &onPosted = {});

private:
    std::optional<RecurringRule> rule(int userId, int ruleId);
    // The user's rule, when the date is one of its due dates; refused otherwise.
    RecurringRule requireDueDate(int userId, int ruleId, QDate due);

    LedgerStore &m_entries;
    LedgerDatabase &m_db;
};
