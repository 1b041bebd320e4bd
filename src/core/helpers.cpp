/*
 * Gathers independent lookups: substitutes for Null, a field-name search, a test for removable
 * disks read from sysfs, and the provider title read from the open report. Where the last two find
 * nothing usable, they answer false or empty text instead of failing.
 */
#include "core/helpers.h"

#include "core/working_state.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cmath>

namespace brevane {

Value NzNumber(const Value& v, const Value& dflt) { return v.isNull() ? dflt : v; }
Value NzText(const Value& v, const Value& dflt) { return v.isNull() ? dflt : v; }

bool FieldExists(const QStringList& fields, const QString& name) {
    for (auto it = fields.crbegin(); it != fields.crend(); ++it)
        if (it->toUpper() == name.toUpper()) return true;
    return false;
}

// The kernel marks removable block devices (USB sticks, card readers) in sysfs.
bool DeviceIsRemovable(const QByteArray& device) {
    QString dev = QString::fromLocal8Bit(device);
    if (!dev.startsWith(QLatin1String("/dev/"))) return false;
    // Links such as those under /dev/disk resolve to the kernel's own device name, the one sysfs
    // lists. A path that does not exist becomes empty and ends in false below.
    dev = QFileInfo(dev).canonicalFilePath();
    QString name = dev.mid(dev.lastIndexOf(QLatin1Char('/')) + 1);
    // A partition (sdb1, mmcblk0p1) belongs to its whole disk.
    QString block = QStringLiteral("/sys/class/block/") + name;
    QFileInfo partition(block + QStringLiteral("/partition"));
    // The sysfs entry is a link; resolved, sdb1 is a directory inside that of sdb, so ".." reaches
    // the disk, which holds the "removable" file.
    if (partition.exists()) block = QFileInfo(block).canonicalFilePath() + QStringLiteral("/..");
    QFile f(block + QStringLiteral("/removable"));
    if (!f.open(QIODevice::ReadOnly)) return false;
    return f.readAll().trimmed() == "1";
}

bool IsOnRemovableMedia(const QString& folder) {
    const QStorageInfo v(folder);
    return v.isValid() && DeviceIsRemovable(v.device());
}

QString ProviderTypeText(bool mixedCase) {
    const auto row = ws().db().queryOne(QStringLiteral("SELECT Col_4 FROM Sp1 WHERE LineNum = 2"));
    if (!row) return {};
    const auto n = (*row)[0].asNumber();
    if (!n) return {};
    static const char* mixed[] = {"Rehabilitation Agency Provider", "Public Health Agency Provider", "Clinic Provider",
                                  "Outpatient Rehabilitation Provider", "Mental Health Provider"};
    static const char* upper[] = {"REHABILITATION PROVIDER", "PUBLIC HEALTH PROVIDER", "CLINIC PROVIDER",
                                  "OUTPATIENT REHAB. PROVIDER", "MENTAL HEALTH PROVIDER"};
    const double t = *n;
    // Checked before the cast, as the number indexes both arrays: 1 takes entry 0, 5 takes entry
    // 4, while 0, 2.5 and 6 give empty text.
    if (t != std::trunc(t) || t < 1 || t > 5) return {};
    const int i = static_cast<int>(t) - 1;
    return QString::fromLatin1(mixedCase ? mixed[i] : upper[i]);
}

}  // namespace brevane
