// A Windows path from the prefix's registry, mapped through its drive links:
// whatever the registry text, the answer is absent or an absolute path inside
// the folder of one of the prefix's drives, never a relative path (which
// would name a folder below the program's current folder).
//
// The prefix is made once per process in a temporary folder: drives that
// exist, drives whose link points nowhere, a relative and an absolute link,
// a plain folder standing in for a link, and a device entry that is no drive.
// The input is the text between the quotes of the game's registry value
// and of the Documents shell folder.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "detection/gamefolders.h"
#include "fuzzsupport.h"
#include "platform/linux/wineprefix.h"
#include "platform/linux/wineregistry.h"
#include "text/utf16.h"

namespace fs = std::filesystem;

namespace {

struct Fixture {
    fs::path root;
    fs::path prefix;
    std::vector<fs::path> driveFolders; // what each drive letter stands for
};

void Touch(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "MZ";
}

Fixture MakeFixture()
{
    Fixture fixture;
    const fs::path base = fs::temp_directory_path();
    std::random_device random;
    do
        fixture.root = base / ("moxi-fuzz-" + std::to_string(getpid()) + "-" + std::to_string(random()));
    while (!fs::create_directory(fixture.root));
    fixture.prefix = fixture.root / "prefix";
    const fs::path dosdevices = fixture.prefix / "dosdevices";
    const fs::path driveC = fixture.prefix / "drive_c";
    fs::create_directories(dosdevices);
    Touch(driveC / "Games" / "The Sims 4" / "Game" / "Bin" / "TS4_x64.exe");
    fs::create_directories(driveC / "users" / "steamuser" / "Documents");
    fs::create_directories(fixture.root / "disk d" / "Spiele Ü");
    fs::create_directories(fixture.root / "other");

    fs::create_directory_symlink("../drive_c", dosdevices / "c:");
    fs::create_directory_symlink(fixture.root / "disk d", dosdevices / "d:");
    fs::create_directory_symlink(fixture.root / "gone", dosdevices / "e:");   // points nowhere
    fs::create_directory_symlink("../../nowhere", dosdevices / "f:");        // nowhere, relative
    fs::create_directory_symlink("../../other", dosdevices / "g:");
    fs::create_directory(dosdevices / "h:");                                 // a folder, no link
    fs::create_symlink("/dev/null", dosdevices / "c::");                     // a device, no drive
    fixture.driveFolders = {driveC, fixture.root / "disk d", fixture.root / "gone", fixture.root / "nowhere",
                            fixture.root / "other", dosdevices / "h:"};

    setenv("WINEPREFIX", fixture.prefix.c_str(), 1);
    setenv("HOME", fixture.root.c_str(), 1);
    unsetenv("USER");
    return fixture;
}

const Fixture& TheFixture()
{
    static const Fixture fixture = MakeFixture();
    static const bool removedAtExit = std::atexit([] {
        std::error_code ignored;
        fs::remove_all(TheFixture().root, ignored);
    }) == 0;
    (void)removedAtExit;
    return fixture;
}

// Below the folder or the folder itself, after "." and ".." are resolved.
bool Inside(const fs::path& path, const fs::path& folder)
{
    const fs::path normal = path.lexically_normal();
    auto at = normal.begin();
    for (const fs::path& name : folder.lexically_normal()) {
        if (name.empty())
            continue;
        if (at == normal.end() || *at != name)
            return false;
        ++at;
    }
    return true;
}

bool InsideADrive(const fs::path& path)
{
    if (!path.is_absolute())
        return false;
    for (const fs::path& folder : TheFixture().driveFolders)
        if (Inside(path, folder))
            return true;
    return false;
}

void WriteRegistry(const fs::path& file, const std::string& root, const std::string& key, const std::string& name,
                   const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "WINE REGISTRY Version 2\n;; All keys relative to " << root << "\n\n#arch=win64\n\n[" << key
        << "] 1797385810\n#time=1dd8cffc90a6132\n\"" << name << "\"=\"";
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out << "\"\n\n";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    TheFixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Fixture& fixture = TheFixture();
    const fs::path systemReg = fixture.prefix / "system.reg";
    WriteRegistry(systemReg, "REGISTRY\\\\Machine", "Software\\\\Maxis\\\\The Sims 4", "Install Dir", data, size);
    WriteRegistry(fixture.prefix / "user.reg", "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000",
                  "Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders", "Personal", data,
                  size);

    // The mapping itself.
    if (const auto value = ReadWineRegistryValue(systemReg, u"Software\\Maxis\\The Sims 4", u"Install Dir"))
        if (const auto mapped = MapWindowsPath(fixture.prefix, Utf16LeText(*value)))
            FUZZ_CHECK(InsideADrive(*mapped), "a mapped path outside every drive");

    // Detection through the platform. An empty value is the one relative
    // answer: the folder field stays empty and the wizard asks for one.
    if (const auto found = FindInstallDirInRegistry())
        FUZZ_CHECK(found->empty() || InsideADrive(*found), "a found installation folder outside every drive");

    // The Documents folder: the shell folder mapped, or the user's default.
    FUZZ_CHECK(InsideADrive(WineDocumentsFolder(fixture.prefix)), "a Documents folder outside every drive");
    return 0;
}
