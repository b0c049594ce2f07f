// The pie-chart window TFormGP.
#pragma once

#include <QWidget>

struct AppContext;

// The analysis window: income and expense of the overview's range per category item.
class TFormGP : public QWidget
{
    Q_OBJECT
public:
    explicit TFormGP(AppContext &context, QWidget *parent = nullptr);

private:
    AppContext &m_context;
};
