#pragma once

namespace brevane {

// Installs the Qt implementations of the core's ports: message boxes for the message
// routine and the questions, the "View Messages" window, and the system printer. Called
// once at start-up, after the QApplication exists.
void installQtServices();

}  // namespace brevane
