#pragma once

class QApplication;

// Gives every window of the program its icon, the one the desktop's menu shows, and names the
// desktop entry the windows belong to.
void useProgramIcon(QApplication &app);
