#include "core/long_operation.h"

namespace brevane {

namespace {
int running = 0;
}

bool LongOperationRunning() { return running > 0; }

LongOperation::LongOperation() { ++running; }

LongOperation::~LongOperation() { --running; }

}  // namespace brevane
