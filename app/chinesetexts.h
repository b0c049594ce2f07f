#pragma once

class QCoreApplication;

// Qt's own texts in Chinese (the text fields' context menu, the calendar's month and day names, the
// Yes/No buttons of questions), and the program's name for windows without a title of their own.
// Dates keep the program's own short format wherever it is set. Call before the windows are made.
// False when Qt's Chinese translations could not be loaded.
bool useChineseTexts(QCoreApplication &app);
