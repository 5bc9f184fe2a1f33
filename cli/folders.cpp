/*
 * Two fixed descriptions pair each folder's texts with its search and check functions, so Detect
 * and LooksValid can treat both folders alike. A std::exception from those functions ends here as
 * a message on standard error, and callers see just an empty optional or false.
 */
#include "folders.h"

#include <exception>

#include "detection/gamefolders.h"
#include "terminal.h"
#include "text/pathtext.h"

const GameFolder& InstallFolder()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference
    // and tell the two folders apart by address.
    static const GameFolder folder{.label = "install-dir",
                                   .option = "--install-dir",
                                   .name = "Sims 4 installation directory",
                                   .mustHold = PathText(GameBinDir / GameExecutable),
                                   .find = FindInstallDir,
                                   .isValid = IsValidInstallDir};
    return folder;
}

const GameFolder& DocsFolder()
{
    static const GameFolder folder{.label = "docs-dir",
                                   .option = "--docs-dir",
                                   .name = "Sims 4 documents directory",
                                   .mustHold = "Mods",
                                   .find = FindDocsDir,
                                   .isValid = IsValidDocsDir};
    return folder;
}

std::optional<std::filesystem::path> Detect(const GameFolder& folder)
{
    try {
        // An empty result passes through without a message from here; the caller reports it.
        return folder.find();
    } catch (const std::exception& error) {
        Write(Stream::Error, "Detecting the " + std::string(folder.name) + " failed!: " + error.what() + "\n");
        return std::nullopt;
    }
}

bool LooksValid(const GameFolder& folder, const std::filesystem::path& path)
{
    try {
        if (folder.isValid(path))
            return true;
        // mustHold only words this message; isValid alone decides.
        Write(Stream::Error, QuotedPathText(path) + " does not appear to be a valid " + std::string(folder.name) +
                                 " (it has no " + folder.mustHold + ").\n");
    } catch (const std::exception& error) {
        Write(Stream::Error, "Checking " + QuotedPathText(path) + " failed!: " + error.what() + "\n");
    }
    return false;
}
