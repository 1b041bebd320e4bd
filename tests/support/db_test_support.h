#pragma once

// What tests ask of the database layer that the program itself never asks: how many statements a
// connection keeps prepared, an amount made from a double or read from text, and the page image a
// rollback journal holds.

#include "core/db/currency.h"
#include "core/db/database.h"
#include "core/db/rollback_journal.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace brevane::test {

// The statements the connection keeps prepared now, counted as the engine holds them: between
// statements, every one it has is one kept for reuse (StatementCache).
size_t CachedStatements(const db::Database& d);

// The amount rounded to four decimals, halves away from zero (RoundHalfAway).
Currency CurrencyFromDouble(double v);
// Reads "1234.5", "-0.01"; false when the text is not a plain decimal number.
bool ParseCurrency(const QString& text, Currency& out);

// The image of the page the engine would leave in the file from the journal; none when it writes
// no such page.
std::optional<QByteArray> ImageOf(const db::RollbackJournal& journal, std::uint32_t page);

}  // namespace brevane::test
