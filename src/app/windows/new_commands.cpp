#include "app/windows/new_commands.h"

#include "app/windows/main_commands.h"
#include "core/close_forms.h"
#include "core/working_state.h"
#include "shell/startup.h"
#include "shell/windows/create_new_crf_dialog.h"

namespace brevane {

void NewReportCommand(frmMain& w) {
    if (ws().isOpen()) {
        // Close puts a report that left its path back, or offers Save As for one that exists only
        // in the program, before its windows write what they hold.
        CloseReportCommand(w);
        // The close was refused (a window kept a row it could not write, the report only in the
        // program kept open): nothing is made.
        if (ws().isOpen()) return;
        ws().ProviderType = 0;
    }
    if (CloseWorksheetForms(false)) return;
    frmCreateNewCRF dialog(&w);
    dialog.created = [&w](const NewReportResult&) {
        ShowOpenReport(w, NewReportCaption(ws().CrfFileTitle));
        w.raise();
    };
    if (NewReportHooks::beforeShow) NewReportHooks::beforeShow(dialog);
    // A report the builder could not make brings the dialog back with what was typed.
    dialog.run();
    try {
        w.recomputeMenus();
    } catch (...) {
        // The menus are recomputed again when the main window is next activated.
    }
}

void AddNewReportCommand(frmMain& w) {
    MainWindowCommands c = w.commands();
    c.newReport = [&w] { NewReportCommand(w); };
    w.setCommands(c);
}

}  // namespace brevane
