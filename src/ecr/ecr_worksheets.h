#pragma once

#include "ecr/ecr_records.h"

namespace brevane::ecr {

// The data records of each worksheet: (writer, item code, worksheet id). Each reads its own
// table and reports the cells the agency's layout asks for.
void WriteEcrS1(EcrWriter& w, const QString& item, const QString& id);
void WriteEcrA(EcrWriter& w, const QString& item, const QString& id);
void WriteEcrA1(EcrWriter& w, const QString& item, const QString& id);
void WriteEcrA3(EcrWriter& w, const QString& item, const QString& id);
void WriteEcrA31pA(EcrWriter& w, const QString& item, const QString& id);
void WriteEcrA31pB(EcrWriter& w, const QString& item, const QString& id);
void WriteEcrA31pC(EcrWriter& w, const QString& item, const QString& id);
void WriteEcrA82(EcrWriter& w, const QString& item, const QString& id);
void WriteEcrB(EcrWriter& w, const QString& item, const QString& id);
void WriteEcrB1(EcrWriter& w, const QString& item, const QString& id);
void WriteEcrC(EcrWriter& w, const QString& item, const QString& id);
void WriteEcrD(EcrWriter& w, const QString& item, const QString& id);
void WriteEcrG(EcrWriter& w, const QString& item, const QString& id);
void WriteEcrSp1(EcrWriter& w, const QString& item, const QString& id);
void WriteEcrSp3(EcrWriter& w, const QString& item, const QString& id);
void WriteEcrSp4(EcrWriter& w, const QString& item, const QString& id);

// Whether a cell of A-3 is reported, by its line and its column.
bool IsEcrA3Cell(float line, int column);

}  // namespace brevane::ecr
