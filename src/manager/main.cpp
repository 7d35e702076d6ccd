#include "uQvpmanager.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quvera Manager"));

    TfmQvpmanger window;
    window.show();
    return app.exec();
}
