#pragma once

#include "core/db/value.h"

#include <QString>

#include <optional>
#include <vector>

namespace brevane {

// Worksheet S Part I, the provider's identification (table Sp1).

// Creates table Sp1 with its nine lines, fills the identity cells from the working state
// (ProviderName, the fiscal-year dates as mm/dd/yyyy, ProviderNumber), type of control "4"
// "Proprietary, Corporation", provider type "5", the malpractice amounts "0" and the answer
// "N", creates the unique index ndxSp1 on LineNum, sets ws().ProviderType to 5 and registers
// "Make" for "Sp1". The caller drops an existing table first.
void MAKE_Sp1();

// The types of control. The description of the three "Other" kinds (2, 6 and 12) is typed
// by the preparer; the others take the description of the list.
struct ControlTypeChoice {
    int code;
    QString description;  // "Proprietary, Corporation"
    bool typedFreely;
};
const std::vector<ControlTypeChoice>& ControlTypeChoices();
// True when a type-of-control code (as stored in line 2 Col_2) is one of the "Other" kinds.
bool ControlTypeIsOther(const QString& code);

// Reads the provider type of line 2 (Col_4) into ws().ProviderType again and returns it: after
// S Part I has been imported or rebuilt the table, not the make routine's default, holds the
// type. A missing line or a code that is no whole number reads as 0 (none chosen).
int ReloadProviderType();

// The cell of the date certified (line 2 Col_5) as stored; none when line 2 is missing.
std::optional<db::Value> CertificationDateCell();

// Prints S Parts I to III on portrait pages: the identification data, the certification with
// the encryption information of an electronic cost report, and the settlement summary. A
// file number below 1 writes its own file and prints it: "Spx.prt", whose failure is reported
// as every worksheet print's is, or for the electronic cost report (an ECR encryption text is
// given) "SS" + the six digits of the provider number + ".prt", whose failure the build tells:
// a file that cannot be made or written, and a provider number that is not of the form
// NN-NNNN and so cannot name the file, throw PrintFileError. A file number of 1 or more
// appends to that open print file.
void PRINT_Spx(int fileNumber, const QString& ecrCreationTime = {}, const QString& ecrEncryptionText = {},
               const QString& piCreationTime = {}, const QString& piEncryptionText = {});

}  // namespace brevane
