#pragma once

#include "core/db/database.h"

#include <QString>
#include <QStringList>

namespace brevane {

using db::Value;

// Null substitutes.
Value NzNumber(const Value& v, const Value& dflt = Value(0));
Value NzText(const Value& v, const Value& dflt = Value(QString()));

// True when the field list has a field of that name, case ignored.
bool FieldExists(const QStringList& fields, const QString& name);

// True when the block device ("/dev/sdb1") is marked removable by the kernel.
bool DeviceIsRemovable(const QByteArray& device);
// True when the folder lies on a removable volume.
bool IsOnRemovableMedia(const QString& folder);

// The provider-type title of the open report file (S Part I line 2, Col_4), or empty text.
QString ProviderTypeText(bool mixedCase);

}  // namespace brevane
