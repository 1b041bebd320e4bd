#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace brevane {

// A volume the submitted files can be copied to.
struct RemovableVolume {
    QString name;      // what the copy dialog calls the drive
    QString rootPath;  // the folder the files are copied into
};

// The removable volumes, as the platform reports them; tests install their own.
class RemovableVolumes {
public:
    virtual ~RemovableVolumes() = default;
    virtual std::vector<RemovableVolume> list() = 0;
};

// The mounted, writable volumes whose device is removable or that are mounted under /media or
// /run/media, in the order of their mount points.
class SystemRemovableVolumes : public RemovableVolumes {
public:
    std::vector<RemovableVolume> list() override;
};

std::shared_ptr<RemovableVolumes>& removableVolumes();

}  // namespace brevane
