#pragma once

#include "store/database.h"
#include "store/importstore.h"
#include "store/ledgerstore.h"
#include "ui/appcontext.h"
#include "ui/session.h"

#include <memory>

class Prompts;
class TeditemForm;
class TForm1;
class TFormEdList;
class TFormGP;
class TfrmNewUser;
class TFrmLgn;
class TSetPassForm;

// Owns the ledger and the program's seven windows, created once in this order: the main window,
// which makes the other six as its children.
class Program
{
public:
    // dir is the program's folder, where "db.mdb" and "info.ini" live; server, when given, the
    // libpq connection string of the PostgreSQL database that holds the ledger instead of db.mdb.
    Program(const QString &dir, Prompts &prompts, const QString &server = {});
    ~Program();

    // False when the ledger could not be created or opened: no window was made, and the program
    // ends without showing one.
    bool started() const { return m_started; }

    LedgerDatabase db;
    LedgerStore store;
    ImportStore imports;
    Session session;
    AppContext context;

    std::unique_ptr<TForm1> Form1;
    TFrmLgn *FrmLgn = nullptr;
    TfrmNewUser *frmNewUser = nullptr;
    TeditemForm *editemForm = nullptr;
    TFormEdList *FormEdList = nullptr;
    TFormGP *FormGP = nullptr;
    TSetPassForm *SetPassForm = nullptr;

private:
    bool m_started = false;
};
