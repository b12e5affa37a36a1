#pragma once

// Fills the hooks through which one feature opens another's windows (console/support/*Windows.h):
// each feature registers its own, so the feature that opens a window never links the one that
// owns it. The program and every test program call it once at start.
void RegisterFeatureWindows();
