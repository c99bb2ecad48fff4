// main() of the window tests that run on a real X server (see x11_session.cpp).
#include "x11_session.h"

int main(int argc, char** argv)
{
    return x11test::RunX11Tests(argc, argv);
}
