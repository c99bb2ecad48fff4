#pragma once
// The encoder step: runs ffmpeg hidden and reads its progress from its error output.
#include "engine/command_line.h"
#include "engine/encoder_output.h"
#include "engine/step_outcome.h"

#include <functional>

class StepChild;

// Runs the encoder until it ends, handing the newest progress report to `onReport` at most
// twice a second, however fast the encoder reports. NotStarted when it cannot be started.
StepOutcome RunEncoder(const ExpandedCommand& command, StepChild& step,
                       const std::function<void(const EncoderReport&)>& onReport);
