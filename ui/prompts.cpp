#include "ui/prompts.h"

#include <QFileDialog>
#include <QMessageBox>

void QtPrompts::message(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, kAppTitle, text, QMessageBox::Ok, parent);
    box.exec();
}

bool QtPrompts::question(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::Yes | QMessageBox::No, parent);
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
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

QString QtPrompts::folderName(QWidget *parent)
{
    return QFileDialog::getExistingDirectory(parent);
}
