#include "uQvpmanager.h"

#include "Format.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quvera Manager"));
    // Number and date texts follow the user's locale, as the process-wide format settings.
    InitFormatSettingsFromLocale();

    TfmQvpmanger window;
    window.show();
    return app.exec();
}
