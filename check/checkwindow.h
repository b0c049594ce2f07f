#pragma once

#include "check/ledgercheck.h"

#include <QString>
#include <functional>

class LedgerDatabase;
class Prompts;
class QWidget;

// What runs the check: checkLedger, or in tests one that waits for a 取消.
using LedgerChecker =
    std::function<LedgerCheckFindings(const QString &path, const LedgerCheckProgress &progress)>;

// 检查数据 over window: the check of db's file runs on a worker thread while a window-blocking progress
// dialog (shown once it takes a moment) offers 取消; then the report. When something derived is wrong,
// the report ends in the question whether to repair it; a repair is followed by a second check and
// its report. newestBackup names the newest automatic backup for the report, empty when none is
// known. Returns the findings of the last check.
LedgerCheckFindings runLedgerCheck(QWidget *window, LedgerDatabase &db, Prompts &prompts,
                                   const QString &newestBackup = {},
                                   const LedgerChecker &check = checkLedger);
