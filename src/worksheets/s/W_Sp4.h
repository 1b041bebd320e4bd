#pragma once

namespace brevane {

// Worksheet S Part IV, the statistical data (table Sp4).

// Creates table Sp4 with its 29 lines (1 to 27 the services, 28 their total, 29 the
// unduplicated census count), 0 in the cells that hold counts and Null in those that do not
// apply (line 28's patient cells; every cell of line 29 but the patient cells), the unique
// index ndxSp4 on LineNum, and registers "Make" for "Sp4". The caller drops an existing
// table first.
void MAKE_Sp4();

}  // namespace brevane
