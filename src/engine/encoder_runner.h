#pragma once
// The encoder step: runs ffmpeg hidden, reads its progress from stderr, shows the percentage.
#include "engine/command_line.h"
#include "engine/progress_parser.h"
#include "engine/step_outcome.h"

class BatchView;
class BatchState;

StepOutcome RunEncoder(BatchView& view, BatchState& state, const ExpandedCommand& command);
