/*
 * Answers Prompts with Qt's modal dialogs. Each method waits in exec() or a static QFileDialog
 * call until the user answers. Cancelling gives false, an empty string or nullopt.
 */
#include "ui/prompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

void QtPrompts::message(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, kAppTitle, text, QMessageBox::Ok, parent);
    box.exec();
}

bool QtPrompts::question(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::Yes | QMessageBox::No, parent);
    // Any way of closing other than Yes, the Escape key included, counts as No.
    return box.exec() == QMessageBox::Yes;
}

QString QtPrompts::saveFileName(QWidget *parent, const QString &filter)
{
    // The caller asks about overwriting itself, with the program's own question.
    return QFileDialog::getSaveFileName(parent, QString(), QString(), filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString QtPrompts::openFileName(QWidget *parent, const QString &filter)
{
    // Gives an empty string when the user cancels.
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

QString QtPrompts::folderName(QWidget *parent)
{
    return QFileDialog::getExistingDirectory(parent);
}

std::optional<QString> QtPrompts::password(QWidget *parent, const QString &text)
{
    QInputDialog box(parent);
    box.setObjectName(QStringLiteral("dlgPassword"));
    box.setWindowTitle(kAppTitle);
    box.setLabelText(text);
    box.setTextEchoMode(QLineEdit::Password);
    box.setAccessibleName(QStringLiteral("密码"));
    // The input dialog's line edit is found by its type and named, so tests and screen readers can
    // reach it. If no line edit is found, the box still works without the name.
    if (auto *field = box.findChild<QLineEdit *>()) {
        field->setObjectName(QStringLiteral("edtPassword"));
        field->setAccessibleName(QStringLiteral("密码"));
    }
    // A rejected box gives nullopt, which stays distinct from an accepted empty password.
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    return box.textValue();
}
