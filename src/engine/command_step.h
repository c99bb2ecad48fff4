#pragma once
// One step of a format for one file: an encoder step, the registration step or a plain step.
#include "engine/command_line.h"
#include "engine/encoder_runner.h"

class BatchView;
class BatchState;

// Kind by the expanded text: "ffmpeg" → encoder; else "AddiTunes" → registration; else plain.
// Returns when the step's process has ended or could not be started.
StepOutcome RunCommand(const ExpandedCommand& command, BatchView& view, BatchState& state,
                       int step);
