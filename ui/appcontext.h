#pragma once

#include <QString>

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

    QString dbPath() const { return dir + QStringLiteral("db.mdb"); }
    QString iniPath() const { return dir + QStringLiteral("info.ini"); }
    QString tempDbPath() const { return dir + QStringLiteral("db_temp.mdb"); }
};
