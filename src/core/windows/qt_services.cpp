#include "core/windows/qt_services.h"

#include "core/logs.h"
#include "core/long_operation.h"
#include "core/ports.h"
#include "core/print/print_engine.h"
#include "core/windows/batch_messages_window.h"
#include "core/windows/qt_printer.h"
#include "core/windows/qt_user_interaction.h"

#include <QApplication>

namespace brevane {

void installQtServices() {
    services().ui = std::make_shared<QtUserInteraction>();
    setMessageWindow(std::make_shared<QtMessageWindow>());
    setPrinter(QtPrinter::remembered());
    // A print or a calculation that runs outside a command that gave it a yield keeps the
    // windows painted all the same.
    SetProgramYield([] { QApplication::processEvents(); });
}

}  // namespace brevane
