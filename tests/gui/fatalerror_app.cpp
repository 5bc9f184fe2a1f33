// The program's own application on a machine whose drive scan fails with
// the error that MOXI_TEST_THROW names ("bad_alloc", "int", or "exhausted":
// out of memory, and every allocation of the program fails from then on),
// for the process tests: the error reaches the application from the
// directories page of a running wizard.

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

#include "fakeplatform.h"
#include "moxiinstaller.h"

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
        return FakePlatform::LogicalDrives();
    }
};

FailingDriveScan platform;
const ScopedPlatform use(platform);

} // namespace

// Every allocation of the program (the toolkit's included) goes through
// here; the others (new[], nothrow) call this one.
void* operator new(std::size_t size)
{
    if (!memoryExhausted) {
        if (void* block = std::malloc(size == 0 ? 1 : size))
            return block;
    }
    throw std::bad_alloc();
}

wxIMPLEMENT_APP(MOXIInstaller);
