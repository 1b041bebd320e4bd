#pragma once

namespace brevane {

// Table Error holds the findings of the last edit-check run: Level, Code and Message, in the
// order they were found; no key and no index.

// Drops Error if present and creates it empty (every field takes empty text); records
// "Make" for Error with level 999.
void MAKE_Error();

}  // namespace brevane
