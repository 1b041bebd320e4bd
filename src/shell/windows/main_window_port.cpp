/*
 * Keeps the live main windows as plain pointers, newest last, without owning them, so a window
 * must be removed before it is destroyed or TheMainWindow could return a dangling pointer.
 */
#include "shell/windows/main_window_port.h"

#include <vector>

namespace brevane {

namespace {

std::vector<MainWindowPort*>& mainWindows() {
    static std::vector<MainWindowPort*> all;
    return all;
}

}  // namespace

MainWindowPort* TheMainWindow() { return mainWindows().empty() ? nullptr : mainWindows().back(); }

void AddMainWindow(MainWindowPort* window) { mainWindows().push_back(window); }

void RemoveMainWindow(MainWindowPort* window) { std::erase(mainWindows(), window); }

}  // namespace brevane
