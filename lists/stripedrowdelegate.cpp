#include "lists/stripedrowdelegate.h"

#include "lists/listsort.h"
#include "lists/rowicons.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace
{

bool isCut(const QStyleOptionViewItem &cell, const QWidget *view)
{
    const QStyle *style = view->style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, view);
    // The style keeps this margin on either side of an item's text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &cell, view) + 1;
    return cell.fontMetrics.horizontalAdvance(cell.text) > textRect.width() - 2 * margin;
}

} // namespace

void StripedRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, rowBackground(index.row(), selected));
    painter->save();
    painter->setPen(QColor(0xD4, 0xD4, 0xD4));
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
    QStyleOptionViewItem plain(option);
    plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
    plain.palette.setColor(QPalette::Text, option.palette.color(QPalette::Text));
    QStyledItemDelegate::paint(painter, plain, index);
}

// Rows are as high as the row images, unless the font needs more.
QSize StripedRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QSize hint = QStyledItemDelegate::sizeHint(option, index);
    return QSize(hint.width(), qMax(rowicons::kHeight, option.fontMetrics.height()));
}

// A cell too narrow for its text shows it cut with "…": the pointer resting on it shows it whole.
bool StripedRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                   const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid()) return false;
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    const QString text = cell.text;
    if (!text.isEmpty() && isCut(cell, view)) {
        QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
        return true;
    }
    QToolTip::hideText();
    return false;
}
