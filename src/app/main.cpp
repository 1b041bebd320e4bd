#include "app/windows/main_window.h"
#include "app/windows/main_commands.h"
#include "core/ports.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/qt_services.h"
#include "core/windows/twips.h"
#include "core/working_state.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brevane 2088"));
    QApplication::setApplicationVersion(brevane::VersionText());
    // The main window decides when the program ends (Exit, or closing it), not the last
    // window that happens to close.
    QApplication::setQuitOnLastWindowClosed(false);

    brevane::ApplyProgramFont();
    brevane::installQtServices();
    brevane::installQtLoadedWindows();

    int rc = 0;
    {
        brevane::frmMain w;
        // The main window ends the program only once every other window has closed: the end is
        // not asked of the windows again (a quit would be, and one window refusing it would keep
        // the program running with no window at all).
        QObject::connect(
            &w, &brevane::frmMain::programEnded, &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        brevane::InstallMainWindowCommands(w);
        if (w.startUp()) {
            w.show();
            w.recomputeMenus();
            rc = QApplication::exec();
        }
    }
    // The report file is released as it stands: ending the program neither repairs nor
    // compacts it.
    brevane::ws().CrfDatabase.reset();
    return rc;
}
