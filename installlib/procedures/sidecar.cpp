#include "procedures/sidecar.h"

#include <string>

#include "disk/disk.h"
#include "platform/platform.h"
#include "text/pathtext.h"

namespace {

// Sidecar reads the value as a quoted string with backslash escapes.
std::string Escaped(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

} // namespace

void WriteSidecarSettings(const std::filesystem::path& moxiDocsDir, const std::filesystem::path& installDir,
                          bool simulate, InstallLog& log)
{
    log.Info("Writing MOXI Sidecar settings file...");
    if (simulate) {
        log.Notice("Simulate: Write inital settings file for Sidecar");
        return;
    }
    // Sidecar is a Windows program: on Linux it runs under Wine and needs the
    // folder by its drive letter. CR LF after the section, nothing after the
    // closing quote.
    const std::string folder = PathText(CurrentPlatform().PathForWindowsPrograms(installDir));
    const std::string settings = "[general]\r\ninstallDirectory = \"" + Escaped(folder) + "\"";
    disk::WriteBytes(moxiDocsDir / "Sidecar.ini", settings);
}
