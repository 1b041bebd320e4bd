#include "app/windows/new_commands.h"

#include "app/windows/main_commands.h"
#include "core/close_forms.h"
#include "core/working_state.h"
#include "shell/startup.h"
#include "shell/windows/create_new_crf_dialog.h"

namespace brevane {

void NewReportCommand(frmMain& w) {
    if (CloseWorksheetForms(false)) return;
    if (ws().isOpen()) {
        CloseReportCommand(w);
        // The close was refused (a window kept a row it could not write): nothing is made.
        if (ws().isOpen()) return;
        ws().ProviderType = 0;
    }
    frmCreateNewCRF dialog(&w);
    dialog.created = [&w](const NewReportResult&) {
        ShowOpenReport(w, NewReportCaption(ws().CrfFileTitle));
        w.raise();
    };
    if (NewReportHooks::beforeShow) NewReportHooks::beforeShow(dialog);
    dialog.exec();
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
