#pragma once

#include <vector>
#include "core/base.h"
#include <../tests/support/helper.h>
