/*
 * Sets up a bare main window whose pixel size is its twips divided by 15.
 */
#include "shell/windows/frmMain.h"

namespace brevane {

frmMain::frmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Brevane 2088"));
    resize(594, 422);  // 8910 by 6330 twips
}

}  // namespace brevane
