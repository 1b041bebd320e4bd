#include "worksheets/a/windows/a_windows.h"
#include "worksheets/b/calc_b1.h"

namespace brevane {

namespace {

// A salary saved in worksheet A's edit window refreshes the B-1 statistics linked to the
// salaries at once: the two worksheets do not know each other, the program joins them.
const bool hooked = [] {
    AWindowHooks::applyStatLinks = ApplyStatLinks;
    return true;
}();

}  // namespace

}  // namespace brevane
