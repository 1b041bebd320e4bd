#pragma once

// What tests ask of a connection that the program itself never asks: how many statements it keeps
// prepared.

#include "core/db/database.h"

#include <cstddef>

namespace brevane::test {

// The statements the connection keeps prepared now, counted as the engine holds them: between
// statements, every one it has is one kept for reuse (StatementCache).
size_t CachedStatements(const db::Database& d);

}  // namespace brevane::test
