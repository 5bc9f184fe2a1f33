// The program's own application on a machine whose drive scan fails with
// the error that MOXI_TEST_THROW names ("bad_alloc", "int", or "exhausted":
// out of memory, and every allocation of the program fails from then on),
// for the process tests: the error reaches the application from the
// directories page of a running wizard. On Windows the drive scan may also
// call a delay-loaded function that Windows cannot provide
// ("missing_function", "missing_dll").

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

#include "fakeplatform.h"
#include "moxiinstaller.h"

#ifdef _WIN32
// Delay-loaded through tests/win32/delayload: a function version.dll lacks,
// and one of a DLL that does not exist.
extern "C" __declspec(dllimport) int MoxiTestFunctionVersionDllLacks();
extern "C" __declspec(dllimport) int MoxiTestFunctionOfAMissingDll();
#endif

namespace {

bool memoryExhausted = false;

class FailingDriveScan final : public FakePlatform {
public:
    std::uint32_t LogicalDrives() override
    {
        const char* what = std::getenv("MOXI_TEST_THROW");
        const std::string error = what != nullptr ? what : "";
        if (error == "bad_alloc")
            throw std::bad_alloc();
        if (error == "int")
            throw 7;
        if (error == "exhausted") {
            memoryExhausted = true;
            throw std::bad_alloc();
        }
#ifdef _WIN32
        if (error == "missing_function")
            MoxiTestFunctionVersionDllLacks();
        if (error == "missing_dll")
            MoxiTestFunctionOfAMissingDll();
#endif
        return FakePlatform::LogicalDrives();
    }
};

FailingDriveScan platform;
const ScopedPlatform use(platform);

} // namespace

// Every allocation of the program (the toolkit's included) goes through
// here; the others (new[], nothrow) call this one, and the runtime's delete
// frees with free(). Not inlined: the compiler pairs it with delete.
__attribute__((noinline)) void* operator new(std::size_t size)
{
    if (!memoryExhausted) {
        if (void* block = std::malloc(size == 0 ? 1 : size))
            return block;
    }
    throw std::bad_alloc();
}

wxIMPLEMENT_APP(MOXIInstaller);
