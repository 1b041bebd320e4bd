#include "base.h"
#include "../../tests/support/helper.h"
