#pragma once

#include "ui/prompts.h"

#include <QList>
#include <QStringList>

// Answers the program's prompts from a script instead of showing them, and records them.
class ScriptedPrompts : public Prompts
{
public:
    void message(QWidget *parent, const QString &text) override;
    bool question(QWidget *parent, const QString &text) override;
    QString saveFileName(QWidget *parent, const QString &filter) override;
    QString openFileName(QWidget *parent, const QString &filter) override;
    // Takes the next of fileNames too.
    QString folderName(QWidget *parent) override;
    // Takes the next of passwords, recording the text it was asked with.
    std::optional<QString> password(QWidget *parent, const QString &text) override;

    QStringList messages;          // every plain message shown, in order
    QStringList questions;         // every question asked, in order
    QList<bool> answers;           // the next answers to questions; No once they run out
    QStringList fileNames;         // the next file names chosen; cancelled once they run out
    QStringList passwordQuestions; // every password asked for, in order
    QStringList passwords;         // the next passwords typed; cancelled once they run out
};
