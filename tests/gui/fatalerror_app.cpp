// The program's own application on a machine whose drive scan fails with
// the error that MOXI_TEST_THROW names ("bad_alloc", "int"), for the
// process tests: the error reaches the application from the directories
// page of a running wizard.

#include <cstdlib>
#include <new>
#include <string>

#include "fakeplatform.h"
#include "moxiinstaller.h"

namespace {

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
        return FakePlatform::LogicalDrives();
    }
};

FailingDriveScan platform;
const ScopedPlatform use(platform);

} // namespace

wxIMPLEMENT_APP(MOXIInstaller);
