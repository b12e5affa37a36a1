#include "ServiceModule.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    return GetServiceModule().WinMain(std::vector<std::string>(argv + 1, argv + argc));
}
