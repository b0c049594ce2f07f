#pragma once

#include <QList>

class LedgerStore;
class QWidget;
struct ShownEntry;

// Deletes the rows' entries as LedgerStore::deleteEntries does (all or none, StaleEntryError for a
// row no longer as shown). A delete that looks like taking over a second shows its progress in a
// window-modal dialog over window, whose 取消 stops it before anything is deleted. Returns false
// when the user cancelled: the ledger is as it was.
bool deleteWithProgress(QWidget *window, LedgerStore &store, const QList<ShownEntry> &rows, int userId);

// How long a delete must look like taking before the dialog shows, in ms (1000); tests show it at
// once. Returns the time set before.
int setDeleteProgressShowAfter(int milliseconds);
