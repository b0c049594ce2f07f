#pragma once

#include <QString>

// What the file operations of the store and the lists share. No widgets here.

// A failed file operation's errno in the user's words.
QString fileErrorText(int error);

// A process that no longer exists, so that files it left half-written may go; one of another
// account still answers (EPERM) and counts as alive.
bool processIsGone(qint64 pid);
