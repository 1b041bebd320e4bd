#include "core/windows/qt_services.h"

#include "core/logs.h"
#include "core/ports.h"
#include "core/print/print_engine.h"
#include "core/windows/frmBatchMsgs.h"
#include "core/windows/qt_printer.h"
#include "core/windows/qt_user_interaction.h"

namespace brevane {

void installQtServices() {
    services().ui = std::make_shared<QtUserInteraction>();
    setMessageWindow(std::make_shared<QtMessageWindow>());
    setPrinter(std::make_shared<QtPrinter>());
}

}  // namespace brevane
