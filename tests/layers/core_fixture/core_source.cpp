// Compiled as a source of the core (brevane_core) is: what the core does include builds, so a
// spelling of a window-system header that fails to build fails for that header alone.
#include "core/helpers.h"

#include <QString>
#include <QtCore/QStringList>
