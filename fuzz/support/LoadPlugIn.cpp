// Targets that drive the exports load the plug-in before the first input,
// so that its coverage counts from there.
#include "fuzz/support/PlugIn.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CPlugIn::Get();
    return 0;
}
