#pragma once

#include <QMainWindow>

// The program's main window.
class TfmQvpmanger : public QMainWindow {
    Q_OBJECT
public:
    explicit TfmQvpmanger(QWidget* parent = nullptr);
    ~TfmQvpmanger() override;
};
