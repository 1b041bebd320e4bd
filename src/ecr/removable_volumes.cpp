/*
 * Lists the mounted, writable volumes that count as removable, by mount place or by device, sorted
 * by root path. Callers reach the lister through a shared pointer returned by reference, so
 * another can be put in its place.
 */
#include "ecr/removable_volumes.h"

#include "core/helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace brevane {

std::vector<RemovableVolume> SystemRemovableVolumes::list() {
    std::vector<RemovableVolume> out;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || !v.isReady() || v.isReadOnly()) continue;
        const QString root = v.rootPath();
        const bool mediaMount = root.startsWith(QLatin1String("/media/")) || root.startsWith(QLatin1String("/run/media/"));
        if (!mediaMount && !DeviceIsRemovable(v.device())) continue;
        // A volume without a name takes the last part of its mount path, STICK for /media/STICK;
        // the root / has none and shows whole.
        QString name = v.name();
        if (name.isEmpty()) name = QFileInfo(root).fileName();
        if (name.isEmpty()) name = root;
        out.push_back({name, root});
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.rootPath < b.rootPath; });
    return out;
}

std::shared_ptr<RemovableVolumes>& removableVolumes() {
    static std::shared_ptr<RemovableVolumes> v = std::make_shared<SystemRemovableVolumes>();
    return v;
}

}  // namespace brevane
