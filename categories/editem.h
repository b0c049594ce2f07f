#pragma once

#include <QDialog>

struct AppContext;

// The category editor: one list as lines of text.
class TeditemForm : public QDialog
{
    Q_OBJECT
public:
    explicit TeditemForm(AppContext &context, QWidget *parent = nullptr);

private:
    AppContext &m_context;
};
