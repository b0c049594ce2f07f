/*
 * Lists the current user's item rules from ImportStore and removes one at a time. The constructor
 * only builds the widgets, and load() fills the list; the caller must call it before the list
 * shows anything. A removal asks for confirmation, deletes the rule by its stored id, emits
 * rulesChanged and reloads the list. The dialog closes when the session logs out and frees itself
 * once finished.
 */
#include "import/itemruleswindow.h"

#include "store/importstore.h"
#include "store/ledgerstore.h"
#include "ui/appcontext.h"
#include "ui/guard.h"
#include "ui/named.h"
#include "ui/prompts.h"
#include "ui/session.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{

// Indices of the tree's three columns; the Type column also holds the rule id as user data.
enum Column { Type, Pattern, Item };

} // namespace

TFormItemRules::TFormItemRules(AppContext &context, ImportStore &imports, QWidget *parent)
    : QDialog(parent), m_context(context), m_imports(imports)
{
    setObjectName(QStringLiteral("FormItemRules"));
    setWindowTitle(QStringLiteral("项目规则"));
    setAccessibleName(windowTitle());
    setAttribute(Qt::WA_DeleteOnClose);
    Prompts &prompts = m_context.prompts;

    auto *about = new QLabel(QStringLiteral("交易对方或商品含有关键字的交易，导入时建议用对应的项目。"));
    about->setWordWrap(true);
    lvRules = named(new QTreeWidget, "lvRules");
    lvRules->setAccessibleName(QStringLiteral("项目规则"));
    lvRules->setRootIsDecorated(false);
    lvRules->setHeaderLabels({QStringLiteral("收/支"), QStringLiteral("关键字"), QStringLiteral("项目")});
    btnRemoveRule = named(new QPushButton(QStringLiteral("删除规则")), "btnRemoveRule");
    btnClose = named(new QPushButton(QStringLiteral("关闭")), "btnClose");
    btnRemoveRule->setAccessibleName(btnRemoveRule->text());
    btnClose->setAccessibleName(btnClose->text());

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnRemoveRule);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(about);
    layout->addWidget(lvRules, 1);
    layout->addLayout(buttons);

    connectGuarded(btnRemoveRule, &QPushButton::clicked, this, prompts, [this] { btnRemoveRuleClick(); });
    connectGuarded(btnClose, &QPushButton::clicked, this, prompts, [this] { reject(); });
    connectGuarded(lvRules, &QTreeWidget::currentItemChanged, this, prompts,
                   [this] { btnRemoveRule->setEnabled(lvRules->currentItem() != nullptr); });
    // Closing on logout keeps the previous user's rules from staying on screen.
    connectGuarded(&m_context.session, &Session::loggingOut, this, prompts, [this] { reject(); });
    connectGuarded(this, &QDialog::finished, this, prompts, [this] { deleteLater(); });

    setWindowModality(Qt::WindowModal);
    resize(480, 320);
}

void TFormItemRules::load()
{
    lvRules->clear();
    for (const ItemRule &rule : m_imports.itemRules(m_context.session.userId())) {
        auto *row = new QTreeWidgetItem(lvRules);
        row->setText(Type, rule.type == Income ? QStringLiteral("收入") : QStringLiteral("支出"));
        row->setText(Pattern, rule.pattern);
        row->setText(Item, rule.item);
        // The hidden id is what btnRemoveRuleClick passes to removeItemRule, since the shown texts
        // need not be unique.
        row->setData(Type, Qt::UserRole, rule.id);
    }
    lvRules->header()->resizeSections(QHeaderView::ResizeToContents);
    // Selecting the first rule enables the remove button at once; with no rules nothing is current
    // and the button stays disabled.
    if (lvRules->topLevelItemCount() > 0) lvRules->setCurrentItem(lvRules->topLevelItem(0));
    btnRemoveRule->setEnabled(lvRules->currentItem() != nullptr);
}

void TFormItemRules::btnRemoveRuleClick()
{
    const QTreeWidgetItem *row = lvRules->currentItem();
    // The button can still be clicked with no current row, so this does nothing then.
    if (!row) return;
    if (!m_context.prompts.question(
            this, QStringLiteral("确实要删除规则“%1 → %2”吗？").arg(row->text(Pattern), row->text(Item))))
        return;
    m_imports.removeItemRule(m_context.session.userId(), row->data(Type, Qt::UserRole).toInt());
    Q_EMIT rulesChanged();
    // Reloading rebuilds the list from the store and selects the first remaining rule.
    load();
}
