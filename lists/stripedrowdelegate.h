#pragma once

#include <QStyledItemDelegate>

// Draws a ledger list's cells: each on its row's stripe (white and light grey in turn, darker when
// selected) with grid lines, rows as high as the row images, and the whole text of a cut cell as
// its tooltip.
class StripedRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
};
