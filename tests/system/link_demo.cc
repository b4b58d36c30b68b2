// Links nothing but the System library and prints what it reports about
// this process.
#include "System.h"

#include <cstdio>

int main()
{
    printf("memUsed: %.6f MB\n", System::memUsed());
    printf("memUsedPeak: %.0f MB\n", System::memUsedPeak());
    return 0;
}
