#pragma once

namespace brevane {

// Installs the Qt implementations of the core's ports: message boxes for the message
// routine and the questions, the "View Messages" window, the system printer, and the
// processing of waiting window events for the long routines' yield. Called once at start-up,
// after the QApplication exists.
void installQtServices();

}  // namespace brevane
