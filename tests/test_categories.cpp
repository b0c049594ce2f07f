/*
 * Starts the whole program in a fresh temporary folder and checks the category lists from end to
 * end. It covers what the first start writes into info.ini and how the expense and income combo
 * boxes and pickers show those lists. It also covers how the list editor, opened from either entry
 * tab, reads, saves, cancels and reports failures. Each test builds its own Started program, so no
 * window or file state carries from one test to the next. Results are read back through the
 * category file functions and the fixtures' byte readers, and the editor is typed into key by key
 * so its own key handling is exercised.
 */
#include "app/mainwindow.h"
#include "app/program.h"
#include "base/apperror.h"
#include "categories/categoryeditor.h"
#include "categories/categoryfile.h"
#include "journal/entrytab.h"
#include "tests/support/fixtures.h"
#include "tests/support/scriptedprompts.h"

#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace categories;

namespace
{

// Collects the entries in their order, blank ones included, so they compare directly with a list
// read from the file.
QStringList comboItems(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

// The picker's rows in their order; a blank item shows as an empty row, as the partial legacy file
// test expects.
QStringList pickerRows(const QListWidget *picker)
{
    QStringList rows;
    for (int i = 0; i < picker->count(); ++i)
        rows.append(picker->item(i)->text());
    return rows;
}

// The picker height the main window gives a list of this many rows at its current size.
int expectedPickerHeight(const TForm1 &form, int rows)
{
    // The height grows with the row count up to a cap taken from the frame height. For example, 53
    // rows give 53 * 21 + 3 = 1116, used only if that is below the frame height minus 168,
    // otherwise the cap; 0 rows give 3.
    const int limit = form.frameGeometry().height() - 168;
    return rows * 21 + 3 < limit ? rows * 21 + 3 : limit;
}

// Key presses carrying the characters, Chinese ones included (QTest::keyClicks takes Latin-1 only).
void typeChars(QWidget *widget, const QString &text)
{
    // Each character is its own click with Key_unknown and the character as the event text, so the
    // widget inserts it as typed input whatever its script.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Types the text into the editor as a user would: select all, then key by key, Enter between
// lines.
void typeInto(QPlainTextEdit *edit, const QString &text)
{
    // Focus first so the key clicks reach the editor; Ctrl+A then Delete removes the list the
    // editor was opened with, so only the typed text remains.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    // A blank line becomes a bare Return and a trailing '\n' a final Return with nothing after it:
    // "a\n\nb" is typed as a, Return, Return, b. U+2028 is not split here and goes in as a
    // character.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) QTest::keyClick(edit, Qt::Key_Return);
        typeChars(edit, lines.at(i));
    }
}

// A program started in a fresh folder, as on a first start.
struct Started {
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    // Members are built in declaration order, so the folder and the prompts exist before Program
    // receives them, and are destroyed in reverse, so the program goes first.
    Program program{dir.path(), prompts};
    // Bound once the program is built; these references assume the program holds both windows for
    // its whole life.
    TForm1 &form = *program.Form1;
    TeditemForm &editor = *program.editemForm;
    // The lists file the program reads and writes inside its folder.
    const QString ini = dir.filePath(QStringLiteral("info.ini"));
};

// GB18030 bytes of the items used below, spelled out so that the test does not rely on the
// decoder it checks.
const QByteArray kGbWages("\xb9\xa4\xd7\xca");                         // 工资
const QByteArray kGbMeals("\xd4\xe7\xce\xe7\xcd\xed\xb2\xcd");         // 早午晚餐
const QByteArray kGbBooks("\xca\xe9\xbc\xae\xbc\xb0\xd2\xf4\xcf\xf1"); // 书籍及音像

} // namespace

// Each private slot is a test case; a slot ending in _data supplies the rows for the slot of the
// same name.
class TestCategories : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void editorLines_data();
    void editorLines();

    void firstStartShowsDefaultLists();
    void startWithPartialLegacyFile();
    void editorSaves_data();
    void editorSaves();
    void editorOpenedFromIncomeThenExpenseSavesExpense();
    void editorCancelWritesNothing();
    void failedSaveKeepsEditorOpen();
    void failedReadLeavesEditorAsItWas();
    void editorRefusesUndecodableFile();
};

void TestCategories::editorLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");

    // A final break ends the last line instead of starting an empty one, while a break after a
    // line that is already blank adds one empty item, as "a\n\n" gives {"a", ""}.
    QTest::newRow("no text, no lines") << QString() << QStringList();
    QTest::newRow("one line") << QStringLiteral("a") << QStringList{QStringLiteral("a")};
    QTest::newRow("final line break is no line") << QStringLiteral("a\n") << QStringList{QStringLiteral("a")};
    QTest::newRow("blank line kept") << QStringLiteral("a\n\nb")
                                     << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")};
    QTest::newRow("only a line break") << QStringLiteral("\n") << QStringList{QString()};
    QTest::newRow("blank last line") << QStringLiteral("a\n\n")
                                     << QStringList{QStringLiteral("a"), QString()};
}

void TestCategories::editorLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, items);

    QCOMPARE(linesOfText(text), items);
    // What the editor shows for a list is read back as the same list.
    QCOMPARE(linesOfText(textOfLines(items)), items);
}

void TestCategories::firstStartShowsDefaultLists()
{
    Started started;
    const TForm1 &form = started.form;
    const QString &ini = started.ini;

    // A first start asks and tells the user nothing.
    QCOMPARE(started.prompts.messages, QStringList());
    // The newly written file is readable and writable by its owner alone.
    QCOMPARE(fileMode(ini), 0600);
    QCOMPARE(readList(ini, kExpenseSection), defaultExpenseList());
    QCOMPARE(readList(ini, kIncomeSection), defaultIncomeList());

    QCOMPARE(comboItems(form.cbb1), defaultExpenseList());
    QCOMPARE(pickerRows(form.lvItemOut), defaultExpenseList());
    QCOMPARE(comboItems(form.cbb2), defaultIncomeList());
    QCOMPARE(pickerRows(form.lvItemIn), defaultIncomeList());
    QCOMPARE(form.cbb1->currentText(), QString());
    // The 53 default expense rows go through the height formula, while the 12 income rows are
    // expected at the uncapped 255, which assumes the window is tall enough for them.
    QCOMPARE(form.lvItemOut->height(), expectedPickerHeight(form, 53));
    QCOMPARE(form.lvItemIn->height(), 12 * 21 + 3);

    // A second start leaves the file as it is.
    const QByteArray bytes = readBytes(ini);
    writeList(ini, kIncomeSection, {QStringLiteral("工资")});
    const QByteArray edited = readBytes(ini);
    QVERIFY(edited != bytes);
    ScriptedPrompts again;
    // A second program on the same folder with its own prompts, alive beside the first.
    Program second(started.dir.path(), again);
    QCOMPARE(readBytes(ini), edited);
    QCOMPARE(comboItems(second.Form1->cbb2), QStringList{QStringLiteral("工资")});
}

void TestCategories::startWithPartialLegacyFile()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("info.ini"));
    // Only the expense list, in the old code page: the income list stays empty and nothing
    // writes the defaults into the file.
    const QByteArray legacy = "[outitem]\r\n0=" + kGbMeals + "\r\n1=\r\n2=" + kGbBooks + "\r\n";
    writeBytes(ini, legacy);

    ScriptedPrompts prompts;
    Program program(dir.path(), prompts);
    const TForm1 &form = *program.Form1;

    // Decoding the old code page and finding no income list still leaves the file's bytes alone.
    QCOMPARE(readBytes(ini), legacy);
    const QStringList expense{QStringLiteral("早午晚餐"), QString(), QStringLiteral("书籍及音像")};
    QCOMPARE(comboItems(form.cbb1), expense);
    QCOMPARE(pickerRows(form.lvItemOut), expense);
    // Three rows, one of them blank, give 3 * 21 + 3 = 66.
    QCOMPARE(form.lvItemOut->height(), 3 * 21 + 3);
    QCOMPARE(form.cbb2->count(), 0);
    QCOMPARE(form.lvItemIn->count(), 0);
    // An empty list leaves the picker at the formula's floor of 3.
    QCOMPARE(form.lvItemIn->height(), 3);
}

void TestCategories::editorSaves_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("items");

    const QStringList aBlankB{QStringLiteral("a"), QString(), QStringLiteral("b")};
    // The list type goes in as an int and is compared with Expense in the test.
    QTest::newRow("expense: a, blank line, b") << int(Expense) << QStringLiteral("a\n\nb") << aBlankB;
    QTest::newRow("income: a, blank line, b") << int(Income) << QStringLiteral("a\n\nb") << aBlankB;
    QTest::newRow("expense: empty text box") << int(Expense) << QString() << QStringList();
    QTest::newRow("income: empty text box") << int(Income) << QString() << QStringList();
    // The comma stays inside the one item, and the final break adds no blank item.
    QTest::newRow("expense: final line break")
        << int(Expense) << QStringLiteral("房租,押金\n") << QStringList{QStringLiteral("房租,押金")};
    // Quotes, spaces and an equals sign stay in the item, and the blank line before the final
    // break is kept as a blank item.
    QTest::newRow("income: blank last line") << int(Income) << QStringLiteral("x = \"y\" z\n\n")
                                             << QStringList{QStringLiteral("x = \"y\" z"), QString()};
    // Read block by block: a plain-text conversion would turn the no-break space into a space.
    QTest::newRow("expense: no-break space kept")
        << int(Expense) << QStringLiteral("a\u00A0b") << QStringList{QStringLiteral("a\u00A0b")};
    // U+2028 typed as a character is saved as a break between two items.
    QTest::newRow("income: line break typed with Shift")
        << int(Income) << QStringLiteral("a\u2028b") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
}

void TestCategories::editorSaves()
{
    QFETCH(int, type);
    QFETCH(QString, typed);
    QFETCH(QStringList, items);
    const bool expense = type == Expense;

    Started started;
    TForm1 &form = started.form;
    TeditemForm &editor = started.editor;
    ScriptedPrompts &prompts = started.prompts;
    const QString &ini = started.ini;

    EntryTab *saved = expense ? form.ts1 : form.ts2;
    QComboBox *savedCombo = expense ? form.cbb1 : form.cbb2;
    QComboBox *otherCombo = expense ? form.cbb2 : form.cbb1;
    QListWidget *savedPicker = expense ? form.lvItemOut : form.lvItemIn;
    QListWidget *otherPicker = expense ? form.lvItemIn : form.lvItemOut;
    const QStringList otherList = expense ? defaultIncomeList() : defaultExpenseList();
    // Unsaved text in both combos: the save must clear it from the saved list's combo and leave
    // the other combo's text alone.
    savedCombo->setEditText(QStringLiteral("打了一半"));
    otherCombo->setEditText(QStringLiteral("别动我"));

    // Before any tab opens it, the editor has the generic title; opening from a tab retitles it
    // after the list.
    QCOMPARE(editor.windowTitle(), QStringLiteral("设置可选项"));
    saved->btnEdIt->click();
    QVERIFY(editor.isVisible());
    QCOMPARE(editor.windowTitle(), expense ? QStringLiteral("支出项") : QStringLiteral("收入项"));
    // The editor shows the list as text, so it is compared after splitting back into lines.
    QCOMPARE(linesOfText(editor.mmo1->toPlainText()), expense ? defaultExpenseList() : defaultIncomeList());

    typeInto(editor.mmo1, typed);
    editor.btn1->click();

    QCOMPARE(prompts.messages, QStringList{QStringLiteral("设置完成")});
    QVERIFY(!editor.isVisible());
    const QString section = expense ? kExpenseSection : kIncomeSection;
    QCOMPARE(readList(ini, section), items);
    // Keys run 0, 1, 2 … in list order with blank items as "n="; an empty list leaves the section
    // with no key lines.
    QStringList keys;
    for (qsizetype i = 0; i < items.size(); ++i)
        keys.append(QString::number(i) + QLatin1Char('=') + items.at(i));
    QCOMPARE(sectionLines(QString::fromUtf8(readBytes(ini)), section), keys);

    // The saved list reaches its combo box (typed text gone) and picker at once …
    QCOMPARE(comboItems(savedCombo), items);
    QCOMPARE(savedCombo->currentText(), QString());
    QCOMPARE(pickerRows(savedPicker), items);
    // The saved picker's height is recomputed for the new row count at once.
    QCOMPARE(savedPicker->height(), expectedPickerHeight(form, int(items.size())));
    // … and the other list is left as it was, in the file and on screen.
    QCOMPARE(readList(ini, expense ? kIncomeSection : kExpenseSection), otherList);
    QCOMPARE(comboItems(otherCombo), otherList);
    QCOMPARE(otherCombo->currentText(), QStringLiteral("别动我"));
    QCOMPARE(pickerRows(otherPicker), otherList);
    QCOMPARE(otherPicker->height(), expectedPickerHeight(form, int(otherList.size())));
}

void TestCategories::editorOpenedFromIncomeThenExpenseSavesExpense()
{
    Started started;
    TForm1 &form = started.form;
    TeditemForm &editor = started.editor;
    const QString &ini = started.ini;

    form.ts2->btnEdIt->click();
    QCOMPARE(editor.windowTitle(), QStringLiteral("收入项"));
    typeInto(editor.mmo1, QStringLiteral("没保存的收入项"));

    // Opening from the other tab replaces the unsaved text with the other list.
    form.ts1->btnEdIt->click();
    QCOMPARE(editor.windowTitle(), QStringLiteral("支出项"));
    QCOMPARE(linesOfText(editor.mmo1->toPlainText()), defaultExpenseList());
    typeInto(editor.mmo1, QStringLiteral("租金"));
    editor.btn1->click();

    // The save goes to the list the editor was last opened for, not the one it was first opened
    // for.
    QCOMPARE(readList(ini, kExpenseSection), QStringList{QStringLiteral("租金")});
    QCOMPARE(readList(ini, kIncomeSection), defaultIncomeList());
    QCOMPARE(comboItems(form.cbb1), QStringList{QStringLiteral("租金")});
    QCOMPARE(comboItems(form.cbb2), defaultIncomeList());
}

void TestCategories::editorCancelWritesNothing()
{
    Started started;
    TeditemForm &editor = started.editor;
    const QByteArray before = readBytes(started.ini);

    started.form.ts1->btnEdIt->click();
    typeInto(editor.mmo1, QStringLiteral("不要"));
    // The cancel button and Escape both hide the editor without saving.
    editor.btn2->click();
    QVERIFY(!editor.isVisible());

    started.form.ts2->btnEdIt->click();
    typeInto(editor.mmo1, QStringLiteral("也不要"));
    QTest::keyClick(editor.mmo1, Qt::Key_Escape);
    QVERIFY(!editor.isVisible());

    QCOMPARE(readBytes(started.ini), before);
    // No "设置完成" or other message follows a cancel.
    QCOMPARE(started.prompts.messages, QStringList());
    QCOMPARE(comboItems(started.form.cbb1), defaultExpenseList());
}

void TestCategories::failedSaveKeepsEditorOpen()
{
    Started started;
    TForm1 &form = started.form;
    TeditemForm &editor = started.editor;
    ScriptedPrompts &prompts = started.prompts;
    const QString &ini = started.ini;
    const QByteArray before = readBytes(ini);

    form.ts1->btnEdIt->click();
    typeInto(editor.mmo1, QStringLiteral("a\n\nb"));
    // Kept so that the failed save can be shown to leave the typed text in the editor.
    const QString typed = editor.mmo1->toPlainText();
    // A folder at the temporary file's path makes the save fail before info.ini is touched.
    QVERIFY(QDir(started.dir.path()).mkdir(QFileInfo(temporaryPathFor(ini)).fileName()));
    editor.btn1->click();

    // Exactly one message, the failure, with no success message after it.
    QCOMPARE(prompts.messages.size(), 1);
    QVERIFY2(prompts.messages.first().startsWith(QStringLiteral("无法保存")),
             qPrintable(prompts.messages.first()));
    QVERIFY(!prompts.messages.contains(QStringLiteral("设置完成")));
    QVERIFY(editor.isVisible());
    QCOMPARE(editor.windowTitle(), QStringLiteral("支出项"));
    QCOMPARE(editor.mmo1->toPlainText(), typed);
    QCOMPARE(readBytes(ini), before);
    QCOMPARE(comboItems(form.cbb1), defaultExpenseList());

    // The user clears the obstacle and presses save again: the same text is written.
    QVERIFY(QDir(started.dir.path()).rmdir(QFileInfo(temporaryPathFor(ini)).fileName()));
    // The second press saves the text still in the editor, with no retyping.
    editor.btn1->click();
    QCOMPARE(prompts.messages.last(), QStringLiteral("设置完成"));
    QCOMPARE(readList(ini, kExpenseSection),
             (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}));
    QVERIFY(!editor.isVisible());
}

void TestCategories::failedReadLeavesEditorAsItWas()
{
    Started started;
    TeditemForm &editor = started.editor;
    started.form.ts2->btnEdIt->click();
    const QString incomeText = editor.mmo1->toPlainText();

    // The file turns unreadable; opening the expense list fails and must not leave the income
    // text under the expense caption, where a save would write it into the expense list.
    QVERIFY(QFile::remove(started.ini));
    // A folder where the file was cannot be read as the lists file.
    QVERIFY(QDir(started.dir.path()).mkdir(QStringLiteral("info.ini")));
    started.form.ts1->btnEdIt->click();

    QCOMPARE(started.prompts.messages.size(), 1);
    QVERIFY2(started.prompts.messages.first().startsWith(QStringLiteral("无法读取")),
             qPrintable(started.prompts.messages.first()));
    // The editor keeps the income caption and text it had, so a save from it still targets the
    // income list.
    QCOMPARE(editor.windowTitle(), QStringLiteral("收入项"));
    QCOMPARE(editor.mmo1->toPlainText(), incomeText);
}

void TestCategories::editorRefusesUndecodableFile()
{
    Started started;
    TeditemForm &editor = started.editor;
    // The stray byte cannot be decoded and is shown as a replacement character.
    const QByteArray bytes("[outitem]\r\n0=" + kGbMeals + "\r\n1=\xFF\r\n[initem]\r\n0=" + kGbWages + "\r\n");
    writeBytes(started.ini, bytes);

    started.form.ts1->btnEdIt->click();
    QCOMPARE(linesOfText(editor.mmo1->toPlainText()),
             (QStringList{QStringLiteral("早午晚餐"), QString(QChar::ReplacementCharacter)}));
    // Only decodable text is typed, yet the save is refused because the file itself could not be
    // decoded; the message names the file and the reason.
    typeInto(editor.mmo1, QStringLiteral("早午晚餐"));
    editor.btn1->click();

    QCOMPARE(started.prompts.messages.size(), 1);
    QVERIFY2(started.prompts.messages.first().contains(QDir::toNativeSeparators(started.ini)),
             qPrintable(started.prompts.messages.first()));
    QVERIFY2(started.prompts.messages.first().contains(QStringLiteral("无法识别的字符")),
             qPrintable(started.prompts.messages.first()));
    QVERIFY(editor.isVisible());
    // The refused save leaves the file's bytes as they were.
    QCOMPARE(readBytes(started.ini), bytes);
    // The combo still shows the defaults from the start, as the refused save reloaded nothing.
    QCOMPARE(comboItems(started.form.cbb1), defaultExpenseList());
}

// A full application object is needed, since these tests create windows.
QTEST_MAIN(TestCategories)
#include "test_categories.moc"
