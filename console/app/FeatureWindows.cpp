#include "FeatureWindows.h"

void RegisterFeatureWindows()
{
}
