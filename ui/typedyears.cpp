/*
 * Installs an event filter on a date picker. When a digit is typed in a complete year, the filter
 * selects that year so the picker overwrites it. Also builds the program's short-form date pickers
 * with the filter installed.
 */
#include "ui/typedyears.h"

#include "base/dates.h"
#include "ui/named.h"

#include <QDateEdit>
#include <QDateTimeEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace
{

class TypedYears : public QObject
{
public:
    // The filter is a child of the picker, so it is deleted along with the picker.
    explicit TypedYears(QDateTimeEdit *picker) : QObject(picker), m_picker(picker) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only key presses on the picker itself are examined; every other event passes on
        // unchanged.
        if (watched != m_picker || event->type() != QEvent::KeyPress) return false;
        const auto *key = static_cast<const QKeyEvent *>(event);
        const QString text = key->text();
        // Only a single ASCII digit counts. Shortcuts held with Ctrl or Alt pass through
        // untouched.
        const bool digit = text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9');
        if (!digit || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return false;
        const QLineEdit *line = m_picker->findChild<const QLineEdit *>();
        // Example: the caret sits in "2024" with nothing selected. The year gets selected, so a
        // typed 1 replaces it instead of being refused as a fifth digit. A year shorter than four
        // digits, or one with text already selected, is left alone.
        if (m_picker->currentSection() == QDateTimeEdit::YearSection && line && !line->hasSelectedText() &&
            m_picker->sectionText(QDateTimeEdit::YearSection).size() >= 4)
            m_picker->setSelectedSection(QDateTimeEdit::YearSection);
        // The picker itself then takes the digit, over the selected year.
        return false;
    }

private:
    QDateTimeEdit *m_picker;
};

} // namespace

void acceptTypedYears(QDateTimeEdit *picker)
{
    picker->installEventFilter(new TypedYears(picker));
}

QDateEdit *shortDatePicker(const char *name, QWidget *parent)
{
    // The picker starts at today's date.
    auto *picker = named(new QDateEdit(QDate::currentDate(), parent), name);
    picker->setDisplayFormat(QLatin1String(dates::kShortPattern));
    picker->setCalendarPopup(true);
    acceptTypedYears(picker);
    return picker;
}

QDateEdit *shortDatePicker(const char *name, const QString &accessible)
{
    // This overload builds the picker without a parent and leaves it for the caller's layout.
    QDateEdit *picker = shortDatePicker(name);
    picker->setAccessibleName(accessible);
    return picker;
}
