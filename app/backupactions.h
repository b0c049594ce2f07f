#pragma once

class QString;
class QWidget;
struct AppContext;

// The main window's "备份数据" (N7Click): asks for a file name, compacts the ledger and copies it
// there, then says "备份完成". Runs inside the general error report; a failure is shown and leaves
// the ledger whole and connected.
void runBackup(QWidget *parent, AppContext &context);

// The main window's "恢复数据" (N8Click): asks for a backup file and whether to go on, brings its
// content into the ledger and says "恢复完成". Runs inside the general error report. Returns true
// only when the ledger's content was replaced: the caller then logs the user out and runs the login
// gate (with the login dialog's list of users read again). A refused file changes nothing.
bool runRestore(QWidget *parent, AppContext &context);

// The same restore of a file already chosen (an automatic backup): the question, an automatic
// backup of the ledger as it is, the check, "db_before_restore.mdb", "恢复完成". Returns true only
// when the ledger's content was replaced; the caller then logs in again.
bool restoreBackupFile(QWidget *parent, AppContext &context, const QString &path);
