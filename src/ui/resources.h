#pragma once
// The window's compiled-in resources (the icon). They live in a static library, whose
// resource initialiser the linker drops unless something refers to it; call this first.
void InitUiResources();
