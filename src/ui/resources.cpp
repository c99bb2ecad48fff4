#include "ui/resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitReelmorphResource()
{
    Q_INIT_RESOURCE(reelmorph);
}

void InitUiResources()
{
    static const bool done = [] {
        InitReelmorphResource();
        return true;
    }();
    (void)done;
}
