// A stand-in for the plain and registration steps of a format.
#include "fake_child.h"

int main(int argc, char** argv)
{
    return fake_child::Run(argc, argv);
}
