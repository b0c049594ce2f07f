#pragma once

#include <QDialog>
#include <functional>

#include "store/ledgerstore.h"

struct AppContext;

// The category editor: one list as lines of text.
class TeditemForm : public QDialog
{
    Q_OBJECT
public:
    explicit TeditemForm(AppContext &context, QWidget *parent = nullptr);
    // Opens the editor without waiting on the expense or the income list.
    void openList(RecordType type);
    // Called after a list was saved, so the main window can reload it.
    std::function<void(RecordType)> listSaved;

private:
    AppContext &m_context;
};
