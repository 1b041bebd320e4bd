#pragma once

#include <QCursor>
#include <QGuiApplication>

namespace brevane {

// The hourglass while it lives: the normal pointer comes back however the work under it ends.
class Hourglass {
public:
    Hourglass() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~Hourglass() { QGuiApplication::restoreOverrideCursor(); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};

}  // namespace brevane
