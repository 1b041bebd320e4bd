#include "shell/windows/frmMain.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brevane 2088"));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                            .arg(BREVANE_VERSION_MAJOR)
                                            .arg(BREVANE_VERSION_MINOR)
                                            .arg(BREVANE_VERSION_PATCH));
    brevane::frmMain w;
    w.show();
    return QApplication::exec();
}
