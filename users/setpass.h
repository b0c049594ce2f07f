#pragma once

#include <QDialog>
#include <functional>

struct AppContext;

// The change-password dialog, for whoever is logged in when "确定" is pressed.
class TSetPassForm : public QDialog
{
    Q_OBJECT
public:
    // currentUser gives the main window's UrId at the moment it is asked.
    TSetPassForm(AppContext &context, std::function<int()> currentUser, QWidget *parent = nullptr);
    // N5Click: shown without waiting, its three boxes emptied.
    void open() override;

private:
    AppContext &m_context;
    std::function<int()> m_currentUser;
};
