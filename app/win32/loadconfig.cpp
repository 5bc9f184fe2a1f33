// The exe's load configuration, read by the Windows loader (10 1607 and
// later): the DLLs that the exe's own imports need are looked up in the
// system folder only (DependentLoadFlags). ld.lld points the image's Load
// Config directory at the symbol _load_config_used; GNU ld 2.40 leaves it
// empty, so the configuration sits in a section of its own, .ldcfg, that
// point_load_config.py points the directory at after the link. mingw's
// headers still have the old layout, so the x64 layout is spelled out here;
// every field not set is 0.

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace {

struct LoadConfig64 {
    std::uint32_t Size;
    std::uint32_t TimeDateStamp;
    std::uint16_t MajorVersion;
    std::uint16_t MinorVersion;
    std::uint32_t GlobalFlagsClear;
    std::uint32_t GlobalFlagsSet;
    std::uint32_t CriticalSectionDefaultTimeout;
    std::uint64_t DeCommitFreeBlockThreshold;
    std::uint64_t DeCommitTotalFreeThreshold;
    std::uint64_t LockPrefixTable;
    std::uint64_t MaximumAllocationSize;
    std::uint64_t VirtualMemoryThreshold;
    std::uint64_t ProcessAffinityMask;
    std::uint32_t ProcessHeapFlags;
    std::uint16_t CSDVersion;
    std::uint16_t DependentLoadFlags;
    std::uint64_t EditList;
    std::uint64_t SecurityCookie;
    std::uint64_t SEHandlerTable;
    std::uint64_t SEHandlerCount;
    std::uint64_t GuardCFCheckFunctionPointer;
    std::uint64_t GuardCFDispatchFunctionPointer;
    std::uint64_t GuardCFFunctionTable;
    std::uint64_t GuardCFFunctionCount;
    std::uint32_t GuardFlags;
};
static_assert(offsetof(LoadConfig64, DependentLoadFlags) == 0x4E, "the x64 layout");
static_assert(offsetof(LoadConfig64, GuardFlags) == 0x90, "the x64 layout");

// Only up to GuardFlags, with no control-flow guard and no security cookie:
// the loader reads no field past Size.
constexpr LoadConfig64 SystemFolderOnly()
{
    LoadConfig64 config{};
    config.Size = offsetof(LoadConfig64, GuardFlags) + sizeof(config.GuardFlags);
    config.DependentLoadFlags = LOAD_LIBRARY_SEARCH_SYSTEM32;
    return config;
}

} // namespace

extern "C" __attribute__((used, section(".ldcfg"))) constinit const LoadConfig64 _load_config_used = SystemFolderOnly();
