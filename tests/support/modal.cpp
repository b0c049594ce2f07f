#include "tests/support/modal.h"

#include "ui/deleteprogress.h"

#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QtTest>

void whenShown(QWidget *widget, std::function<void()> action, int attempts)
{
    QTimer::singleShot(10, widget, [widget, action, attempts] {
        if (!widget->isVisible()) {
            if (attempts > 0) whenShown(widget, action, attempts - 1);
            return;
        }
        action();
        // A check that failed inside the action leaves the dialog open: a modal one would hang the test.
        if (widget->isVisible()) widget->close();
    });
}

CancelDeleteProgress::CancelDeleteProgress(QWidget *window)
    : m_showAfter(setDeleteProgressShowAfter(0)), m_poll(new QTimer(window))
{
    m_poll->setInterval(0);
    QObject::connect(m_poll, &QTimer::timeout, m_poll, [this, window] {
        // The window may own other progress dialogs (the backup's), hidden.
        for (auto *dialog : window->findChildren<QProgressDialog *>()) {
            if (!dialog->isVisible() || dialog->labelText() != QStringLiteral("正在删除帐目…")) continue;
            for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
                if (button->text() != QStringLiteral("取消")) continue;
                QTest::mouseClick(button, Qt::LeftButton);
                m_clicked = true;
                m_poll->stop();
            }
        }
    });
    m_poll->start();
}

CancelDeleteProgress::~CancelDeleteProgress()
{
    delete m_poll;
    setDeleteProgressShowAfter(m_showAfter);
}
