#pragma once

#include <QString>

#include "store/programfiles.h"
#include "ui/session.h"

class LedgerStore;
class Prompts;

// What every window of the program is given: where its files live, the store, the prompts and the
// logged-in user.
struct AppContext {
    QString dir; // the program's folder, ending with '/'
    LedgerStore &store;
    Prompts &prompts;
    Session &session; // the logged-in user

    QString dbPath() const { return dir + programfiles::kLedger; }
    QString iniPath() const { return dir + programfiles::kLists; }
    QString tempDbPath() const { return dir + programfiles::kWorkCopy; }
    QString keptLedgerPath() const { return dir + programfiles::kKeptLedger; }
};
