/*
 * Answers each prompt by taking the front of its queue, so answers come out in the order they were
 * queued. An empty queue gives No, an empty name or nullopt. The three file and folder pickers
 * share fileNames, so their order across calls matters.
 */
#include "tests/support/scriptedprompts.h"

void ScriptedPrompts::message(QWidget *, const QString &text)
{
    messages.append(text);
}

bool ScriptedPrompts::question(QWidget *, const QString &text)
{
    questions.append(text);
    // An empty queue answers No.
    return answers.isEmpty() ? false : answers.takeFirst();
}

QString ScriptedPrompts::saveFileName(QWidget *, const QString &)
{
    return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
}

QString ScriptedPrompts::openFileName(QWidget *, const QString &)
{
    return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
}

QString ScriptedPrompts::folderName(QWidget *)
{
    return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
}

std::optional<QString> ScriptedPrompts::password(QWidget *, const QString &text)
{
    passwordQuestions.append(text);
    if (passwords.isEmpty()) return std::nullopt;
    return passwords.takeFirst();
}
