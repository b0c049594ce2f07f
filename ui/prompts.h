#pragma once

#include <QString>
#include <optional>

class QWidget;

inline const QString kAppTitle = QStringLiteral("青禾收支簿");

// Every message, question and file dialog of the program goes through here, so that tests can
// answer them in advance instead of blocking on a modal window.
class Prompts
{
public:
    virtual ~Prompts() = default;
    // A plain message: title "青禾收支簿", no icon, one OK button.
    virtual void message(QWidget *parent, const QString &text) = 0;
    // A question: empty title, question icon, Yes and No; true only for Yes.
    virtual bool question(QWidget *parent, const QString &text) = 0;
    // Empty when the user cancelled.
    virtual QString saveFileName(QWidget *parent, const QString &filter) = 0;
    virtual QString openFileName(QWidget *parent, const QString &filter) = 0;
    // An existing folder; empty when the user cancelled.
    virtual QString folderName(QWidget *parent) = 0;
    // A password typed into a box that hides it, asked with text; nothing when the user cancelled.
    // Whoever asks keeps it in memory only, never in a file or a log.
    virtual std::optional<QString> password(QWidget *parent, const QString &text) = 0;
};

class QtPrompts : public Prompts
{
public:
    void message(QWidget *parent, const QString &text) override;
    bool question(QWidget *parent, const QString &text) override;
    QString saveFileName(QWidget *parent, const QString &filter) override;
    QString openFileName(QWidget *parent, const QString &filter) override;
    QString folderName(QWidget *parent) override;
    std::optional<QString> password(QWidget *parent, const QString &text) override;
};
