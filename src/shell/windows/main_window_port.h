#pragma once

namespace brevane {

// What the windows below the main window ask of it (the provider-information dialog after
// Save As, the import wizard once it has run). The main window sits above them all and
// installs itself while it exists; with none (a dialog tested alone) there is nothing to tell.
class MainWindowPort {
public:
    virtual ~MainWindowPort() = default;
    // The open report file has just taken another path (Save As): the caption and the path
    // shown follow it, and "Build an ECR file" is not offered for the copy.
    virtual void showReportFileMoved() = 0;
    // Works out again which menu entries are on.
    virtual void recomputeMenus() = 0;
};

// The main window made last of those that exist; null when there is none.
MainWindowPort* TheMainWindow();

// A main window is made and gone.
void AddMainWindow(MainWindowPort* window);
void RemoveMainWindow(MainWindowPort* window);

}  // namespace brevane
