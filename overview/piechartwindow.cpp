#include "overview/piechartwindow.h"

#include "ui/appcontext.h"

TFormGP::TFormGP(AppContext &context, QWidget *parent) : QWidget(parent, Qt::Window), m_context(context)
{
    setObjectName(QStringLiteral("FormGP"));
    setWindowTitle(QStringLiteral("收支饼图分析"));
    resize(774, 492);
}
