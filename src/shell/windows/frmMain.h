#pragma once

#include <QMainWindow>

namespace brevane {

// The main window of the program.
class frmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
};

}  // namespace brevane
