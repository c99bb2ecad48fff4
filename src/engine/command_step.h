#pragma once
// One step of a format for one file: an encoder step, the registration step or a plain step.
#include "engine/command_line.h"
#include "engine/encoder_runner.h"

class CBatchView;
class CBatchState;

// Kind by the expanded text: "ffmpeg" → encoder; else "AddiTunes" → registration; else plain.
// Returns when the step's process has ended or could not be started.
CStepOutcome RunCommand(const CExpandedCommand& command, CBatchView& view, CBatchState& state,
                        int nStep);
