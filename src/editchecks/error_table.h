#pragma once

#include "core/db/value.h"
#include "core/line_text.h"

#include <QString>

#include <vector>

namespace brevane {

// Table Error holds the findings of the last edit-check run: Level, Code and Message, in the
// order they were found; no key and no index.

// Drops Error if present and creates it empty (every field takes empty text); records
// "Make" for Error with level 999.
void MAKE_Error();

// Empties Error.
void ClearErrorTable();

// The levels of a finding and the severity each stands for. A run's severity is that of its
// worst finding: 0 none, 1 warning, 2 potential error, 3 non-fatal error.
inline constexpr const char* kNonFatalError = "Non-Fatal Error";
inline constexpr const char* kPotentialError = "Potential Error";
inline constexpr const char* kWarning = "Warning";
enum Severity { NoFinding = 0, WarningFound = 1, PotentialErrorFound = 2, NonFatalErrorFound = 3 };

// Writes one finding as it stands (the values are bound, so a quote in a message is kept).
void AddError(const QString& level, const QString& code, const QString& message);

// One row of Error.
struct Finding {
    QString level;
    QString code;
    QString message;
    bool operator==(const Finding& o) const = default;
};

// The rows of Error in the order they were written; empty when the table is absent.
std::vector<Finding> ReadFindings();

// The severity the findings stand for.
int SeverityOf(const std::vector<Finding>& findings);

// True for Null and for a text that is empty once leading and trailing blanks are gone. A
// number is never blank, 0 included.
bool IsBlank(const db::Value& v);
// True for Null, a number equal to 0 and a text that reads as 0; any other text is not zero.
bool IsZero(const db::Value& v);

// The findings write a number as every message does (NumberText, core/line_text.h).
// That form behind one blank for a number that is not negative (" 5", "-5"), so that
// after a text ending in a blank two blanks stand before it; Null gives empty text.
QString SignColumnNumber(const db::Value& v);

}  // namespace brevane
