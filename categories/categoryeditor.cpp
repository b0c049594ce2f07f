/*
 * A dialog that shows one category list, expense or income, as lines in a plain text box and saves
 * them back. openList reads the chosen section into the box, records its type, sets the caption
 * and shows the window. The save button writes the box's lines into the section that type names,
 * emits listSaved, tells the user and hides. If a read or write throws, the steps after it are
 * skipped.
 */
#include "categories/categoryeditor.h"

#include "categories/categoryfile.h"
#include "ui/appcontext.h"
#include "ui/centre.h"
#include "ui/guard.h"
#include "ui/prompts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

namespace
{

const QString kExpenseCaption = QStringLiteral("支出项");
const QString kIncomeCaption = QStringLiteral("收入项");

// The text box's lines as typed: block by block, so that no-break spaces stay as they are, and a
// line break typed with Shift counts as a line break.
QString rawText(const QPlainTextEdit *edit)
{
    QStringList blocks;
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next())
        blocks.append(block.text().replace(QChar::LineSeparator, QLatin1Char('\n')));
    // Joined with '\n', a text ending in a break ends in an empty block, e.g. "a\nb\n" gives
    // blocks "a", "b", "", so linesOfText then drops that last empty line.
    return blocks.join(QLatin1Char('\n'));
}

} // namespace

TeditemForm::TeditemForm(AppContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("editemForm"));
    setWindowTitle(QStringLiteral("设置可选项"));

    mmo1 = new QPlainTextEdit(this);
    mmo1->setObjectName(QStringLiteral("mmo1"));
    mmo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves focus rather than typing a tab into an item.
    mmo1->setTabChangesFocus(true);
    lbl1 = new QLabel(QStringLiteral("⒈项目名称可随意修改，不会影响数据。"), this);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    lbl2 = new QLabel(QStringLiteral("⒉每个项目单独占一行，修改后点“保存”。"), this);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    mmo1->setAccessibleDescription(lbl1->text() + lbl2->text());
    btn1 = new QPushButton(QStringLiteral("保存(&S)"), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    // Neither button becomes the dialog's default button when it gets focus.
    btn1->setAutoDefault(false);
    btn2 = new QPushButton(QStringLiteral("取消(&C)"), this);
    btn2->setObjectName(QStringLiteral("btn2"));
    btn2->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn1);
    buttons->addWidget(btn2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mmo1);
    layout->addWidget(lbl1);
    layout->addWidget(lbl2);
    layout->addLayout(buttons);
    setFixedSize(280, 400);

    connectGuarded(btn1, &QPushButton::clicked, this, m_context.prompts, [this] { btn1Click(); });
    connectGuarded(btn2, &QPushButton::clicked, this, m_context.prompts, [this] { btn2Click(); });

    // FormCreate runs once, at construction, so the window is centred before its first show.
    runGuarded(m_context.prompts, this, [this] { FormCreate(); });
}

void TeditemForm::FormCreate()
{
    centreOnScreen(this);
}

void TeditemForm::openList(RecordType type)
{
    // The list is read before the type changes: should the read fail, the type still names the
    // list the text box holds, and a save cannot write it into the other section.
    if (type == Expense)
        actLoadOutExecute();
    else
        actLoadInExecute();
    m_type = type;
    setWindowTitle(type == Expense ? kExpenseCaption : kIncomeCaption);
    // The editor is not modal; raise and activateWindow bring an already open window to the front.
    show();
    raise();
    activateWindow();
    mmo1->setFocus();
}

void TeditemForm::btn1Click()
{
    if (m_type == Expense)
        actSaveOutExecute();
    else
        actSaveInExecute();
    // Reached only after the write returned, so a failed save neither emits nor hides.
    Q_EMIT listSaved(m_type);
    m_context.prompts.message(this, QStringLiteral("设置完成"));
    hide();
}

void TeditemForm::btn2Click()
{
    // Nothing is written; the typed text is replaced when openList next fills the box.
    reject();
}

void TeditemForm::actLoadInExecute()
{
    fill(categories::kIncomeSection);
}

void TeditemForm::actLoadOutExecute()
{
    fill(categories::kExpenseSection);
}

void TeditemForm::actSaveInExecute()
{
    save(categories::kIncomeSection);
}

void TeditemForm::actSaveOutExecute()
{
    save(categories::kExpenseSection);
}

void TeditemForm::fill(const QString &section)
{
    // textOfLines ends every item with a break, so a blank last item survives the round trip
    // through rawText and linesOfText.
    mmo1->setPlainText(categories::textOfLines(categories::readList(m_context.iniPath(), section)));
}

void TeditemForm::save(const QString &section)
{
    categories::writeList(m_context.iniPath(), section, categories::linesOfText(rawText(mmo1)));
}
