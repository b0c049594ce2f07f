#pragma once

#include <QString>

class QComboBox;
class QLineEdit;
class QTreeWidget;

// The controls the recurring entries' windows share, made one way.
namespace recurringcontrols
{

// An amount field that takes only what the journal's key filter lets through.
QLineEdit *amountField(const char *name);
// An editable item field (50 characters at most) offering the items of the type's category list.
QComboBox *itemField(const char *name);
void offerItems(QComboBox *field, const QString &iniPath, int type);
// A flat list of rows of one height.
QTreeWidget *ruleList(const char *name, const QString &accessible, const QStringList &headers);
// "收入" or "支出".
QString typeText(int type);

} // namespace recurringcontrols
