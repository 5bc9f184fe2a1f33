#pragma once

// A machine with the game on it, for the wizards' tests: the fake platform
// knows the game's folders (or, when not detectable, knows none), a MOXI
// release waits in the current working folder, and the system folder holds
// the libraries MOXI needs.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "detection/gamefolders.h"
#include "fakeplatform.h"
#include "procedures/install.h"
#include "tempfolder.h"

// Makes a folder the current working folder for its lifetime.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::filesystem::path& folder) : previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolder()
    {
        std::error_code ignored;
        std::filesystem::current_path(previous, ignored);
    }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::filesystem::path previous;
};

inline void WriteFile(const std::filesystem::path& file, const char* text = "x")
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

#ifndef _WIN32
// A folder in `base` whose existence test fails with an error instead of
// answering: its name is longer than the file system allows. (The Windows
// build answers such names, and those with forbidden characters, with "not
// found".)
#define MOXI_HAS_FOLDER_THAT_CANNOT_BE_CHECKED 1
inline std::filesystem::path FolderThatCannotBeChecked(const std::filesystem::path& base)
{
    return base / std::string(300, 'n');
}
#endif

class SampleGame {
public:
    enum class Detection { BothFolders, NoFolder };

    explicit SampleGame(Detection detection = Detection::BothFolders)
    {
        WriteFile(installDir / GameBinDir / GameExecutable, "MZ");
        std::filesystem::create_directories(docsDir / "Mods");
        platform.FillSystemFolder(temp / "Windows" / "System32");
        // The Documents folder exists either way; without detection it has
        // no game folder in it and the registry has no value.
        platform.SetDocumentsFolder(temp / "Documents");
        if (detection == Detection::BothFolders)
            platform.SetRegistryPath(installDir);
        else
            std::filesystem::remove_all(temp / "Documents" / "Electronic Arts");

        WriteFile(release / DllItem, "MZ");
        WriteFile(release / DataItem / "Settings.ini", "[moxi]\n");
        WriteFile(release / ModItem / "moxi.ts4script", "PK");
        inRelease.emplace(release);
    }

    // The three items as an installation leaves them.
    void PutInstallationInPlace() const
    {
        WriteFile(installDir / GameBinDir / DllItem, "MZ");
        WriteFile(docsDir / DataItem / "Settings.ini", "[moxi]\n");
        WriteFile(docsDir / "Mods" / ModItem / "moxi.ts4script", "PK");
    }

    TempFolder temp;
    const std::filesystem::path installDir = temp / "Games" / "The Sims 4";
    const std::filesystem::path docsDir = temp / "Documents" / "Electronic Arts" / "The Sims 4";
    const std::filesystem::path release = temp / "Release";
    FakePlatform platform;

private:
    ScopedPlatform use{platform};
    std::optional<CurrentFolder> inRelease;
};
