/*
 * A minimal TeditemForm: the constructor names and titles the dialog; openList does nothing.
 */
#include "categories/editem.h"

#include "ui/appcontext.h"

TeditemForm::TeditemForm(AppContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("editemForm"));
    setWindowTitle(QStringLiteral("设置可选项"));
}

void TeditemForm::openList(RecordType) {}
