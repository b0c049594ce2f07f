// The program's start-up steps that come before any window, and its version.
#pragma once

#include <QString>

struct AppContext;

namespace startup
{

// The version the build was made as, from the project's one version number.
QString programVersion();

// Removes what killed runs left in the program's folder, opens the ledger (creating it when
// missing) and writes the default category lists when "info.ini" is missing. Throws AppError with
// the message for the user; the ledger is open afterwards unless opening it failed. server, when
// given, is the libpq connection string of the PostgreSQL database the ledger is in: no db.mdb is
// made or opened then, and a password the server asks for is asked through the prompts.
void openProgramFiles(const AppContext &context, const QString &server = {});

} // namespace startup
