#pragma once

namespace brevane {

// Prints worksheet A-3-1 on the portrait page: part A, the question on related
// organizations, always; parts B and C with the legend of the symbols only when it is
// answered Yes. A file number below 1 writes "A31x.prt" in the report's folder and prints
// it; 1 or more appends to that open print file.
void PRINT_A31x(int fileNumber);

}  // namespace brevane
