#include "app/programicon.h"

#include <QApplication>
#include <QIcon>

void useProgramIcon(QApplication &app)
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/qinghe-%1.png").arg(size), QSize(size, size));
    app.setWindowIcon(icon);
    // Wayland finds the desktop entry, and with it the icon and name, by this id.
    app.setDesktopFileName(QStringLiteral("org.qinghe_ledger.Qinghe"));
}
