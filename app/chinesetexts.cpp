#include "app/chinesetexts.h"

#include "ui/prompts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool useChineseTexts(QCoreApplication &app)
{
    // The application name, not the display name: Qt would append the display name to every
    // window title, while the name shows only where a title is empty, as on questions.
    QCoreApplication::setApplicationName(kAppTitle);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    const QLatin1String name("qinghe-qtbase-zh");
    if (app.findChild<QTranslator *>(name)) return true;
    auto *translator = new QTranslator(&app);
    translator->setObjectName(name);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}
