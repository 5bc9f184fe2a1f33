#include "platform/platform.h"

#include "detection/gamefolders.h"

// Each build links exactly one native backend; it defines this.
Platform& NativePlatform();

namespace {

Platform*& Installed()
{
    static Platform* installed = nullptr;
    return installed;
}

} // namespace

Platform& CurrentPlatform()
{
    Platform* installed = Installed();
    return installed ? *installed : NativePlatform();
}

// The cached Documents folder belongs to the platform that answered it, so
// a platform put in place (and the one restored afterwards) starts without
// one.
ScopedPlatform::ScopedPlatform(Platform& platform) : previous(Installed())
{
    Installed() = &platform;
    ForgetUserDocumentsDir();
}

ScopedPlatform::~ScopedPlatform()
{
    Installed() = previous;
    ForgetUserDocumentsDir();
}
