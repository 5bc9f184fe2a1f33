/*
 * Decides whether a running game belongs to an installation folder. The process list is filtered
 * by name first, and only a match has its program file looked up and compared with the folder. The
 * comparison works on the text of the normalised paths, so links are not resolved.
 */
#include "detection/gamerunning.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "log/log.h"
#include "platform/platform.h"
#include "text/asciicase.h"

namespace fs = std::filesystem;

namespace {

// The parts of a path that name something: a trailing separator adds an
// empty one, which names nothing.
std::vector<fs::path::string_type> NamedParts(const fs::path& path)
{
    std::vector<fs::path::string_type> parts;
    for (const fs::path& part : path.lexically_normal())
        if (!part.empty())
            parts.push_back(part.native());
    return parts;
}

} // namespace

bool IsGameProgramName(std::u16string_view name)
{
    const std::size_t separator = name.find_last_of(u"/\\");
    const std::u16string_view program = separator == std::u16string_view::npos ? name : name.substr(separator + 1);
    return std::any_of(GamePrograms.begin(), GamePrograms.end(),
                       [program](std::u16string_view game) { return EqualIgnoringAsciiCase(program, game); });
}

bool LiesInside(const fs::path& file, const fs::path& folder)
{
    std::error_code error;
    // An empty folder stays empty and gives false below, instead of being resolved against the
    // current folder.
    const fs::path absoluteFolder = folder.empty() ? folder : fs::absolute(folder, error);
    if (absoluteFolder.empty() || error)
        return false;
    const auto fileParts = NamedParts(file);
    const auto folderParts = NamedParts(absoluteFolder);
    // The file needs at least one part more than the folder, so a folder does not lie inside
    // itself; std::equal also relies on this to stay within fileParts. Comparing whole parts keeps
    // "/g/Sims2/a.exe" out of "/g/Sims".
    if (fileParts.size() <= folderParts.size())
        return false;
    using Char = fs::path::value_type;
    return std::equal(folderParts.begin(), folderParts.end(), fileParts.begin(), [](const auto& a, const auto& b) {
        return asciicase::Equal(std::basic_string_view<Char>(a), std::basic_string_view<Char>(b));
    });
}

bool IsGameRunning(const fs::path& installDir)
{
    Platform& platform = CurrentPlatform();
    for (const Platform::Process& process : platform.RunningProcesses()) {
        if (std::none_of(process.names.begin(), process.names.end(), IsGameProgramName))
            continue;
        const auto programFile = platform.ProgramFileOfProcess(process.id);
        // A copy running elsewhere does not end the loop: a later process may still match.
        if (!programFile || LiesInside(*programFile, installDir))
            return true;
    }
    return false;
}

void WarnOfRunningGame(const fs::path& installDir, bool simulate, InstallLog& log)
{
    // Testing simulate first spares a real run the process listing.
    if (simulate && IsGameRunning(installDir))
        log.Warning(std::string(GameRunningInSimulation));
}
