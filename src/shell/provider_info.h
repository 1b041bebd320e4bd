#pragma once

#include "core/identity_checks.h"

namespace brevane {

// Writes a checked identity into the open report file in one transaction: S Part I lines 1,
// 2 and 1.03, every Master row (BuildDate today), then the working state. Throws db::DbError
// and leaves file and working state as they were when a write is refused.
void SaveProviderInfo(const IdentityEntries& e);

}  // namespace brevane
