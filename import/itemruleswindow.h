#pragma once

#include <QDialog>

class ImportStore;
class QPushButton;
class QTreeWidget;
struct AppContext;

// The window 项目规则 of the import window: the user's item rules, and the removal of one.
class TFormItemRules : public QDialog
{
    Q_OBJECT
public:
    TFormItemRules(AppContext &context, ImportStore &imports, QWidget *parent);

    // Reads the user's rules into the list.
    void load();

    QTreeWidget *lvRules;
    QPushButton *btnRemoveRule, *btnClose;

    void btnRemoveRuleClick();

Q_SIGNALS:
    // A rule was removed: the suggestions made by it are no longer right.
    void rulesChanged();

private:
    AppContext &m_context;
    ImportStore &m_imports;
};
