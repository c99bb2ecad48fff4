#pragma once
// One step of a format for one file: an encoder step, the registration step or a plain step.
#include "engine/batch_events.h"
#include "engine/command_line.h"
#include "engine/encoder_output.h"
#include "engine/step_outcome.h"

#include <functional>

class StepChild;

// The kind by the expanded text: "ffmpeg" → encoder; else "AddiTunes" → registration; else
// plain.
StepKind KindOfStep(const ExpandedCommand& command);

// Runs the step and returns when its process has ended or could not be started. Only an
// encoder step reports progress.
StepOutcome RunCommand(const ExpandedCommand& command, StepChild& step,
                       const std::function<void(const EncoderReport&)>& onReport);
