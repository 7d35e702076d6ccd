#include "uQvpmanager.h"

TfmQvpmanger::TfmQvpmanger(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("fmQvpmanger"));
    setWindowTitle(QStringLiteral("Quvera Manager"));
    resize(900, 640);
}

TfmQvpmanger::~TfmQvpmanger() = default;
