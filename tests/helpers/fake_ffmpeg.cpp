// A stand-in encoder: its name holds "ffmpeg", so the engine runs it as an encoder step.
#include "fake_child.h"

int main(int argc, char** argv)
{
    return fake_child::Run(argc, argv);
}
