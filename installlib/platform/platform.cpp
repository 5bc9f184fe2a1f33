/*
 * Holds the process-wide state of the platform layer: the installed platform, its generation
 * number and the living runs. Each is a function-local static, so it is ready even when another
 * static's constructor asks first.
 */
#include "platform/platform.h"

// Each build links exactly one native backend; it defines this.
Platform& NativePlatform();

namespace {

Platform*& Installed()
{
    static Platform* installed = nullptr;
    return installed;
}

std::uint64_t& Generation()
{
    static std::uint64_t generation = 0;
    return generation;
}

struct Runs {
    int depth = 0;
    std::uint64_t current = 0;
    std::uint64_t last = 0;
};

Runs& LivingRuns()
{
    static Runs runs;
    return runs;
}

} // namespace

Platform& CurrentPlatform()
{
    Platform* installed = Installed();
    return installed ? *installed : NativePlatform();
}

std::uint64_t PlatformGeneration()
{
    return Generation();
}

ScopedPlatform::ScopedPlatform(Platform& platform) : previous(Installed())
{
    Installed() = &platform;
    ++Generation();
}

ScopedPlatform::~ScopedPlatform()
{
    // Scopes must end in reverse order of their start, or a platform already gone could be put
    // back.
    Installed() = previous;
    ++Generation();
}

PlatformRun::PlatformRun()
{
    Runs& runs = LivingRuns();
    // `last` is never reset, so successive outermost runs get 1, 2, 3, while nested ones keep the
    // current number.
    if (runs.depth++ == 0)
        runs.current = ++runs.last;
}

PlatformRun::~PlatformRun()
{
    Runs& runs = LivingRuns();
    if (--runs.depth == 0)
        runs.current = 0;
}

std::uint64_t CurrentPlatformRun()
{
    return LivingRuns().current;
}
