#include "platform/linux/procprocesses.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "text/pathtext.h"
#include "text/unicode.h"

namespace fs = std::filesystem;

namespace {

// A process's folder is named by its id, in decimal digits only.
std::optional<std::uint32_t> ProcessId(const std::string& name)
{
    std::uint32_t id = 0;
    const char* end = name.data() + name.size();
    const auto [stop, error] = std::from_chars(name.data(), end, id);
    if (name.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return id;
}

// The text of a file up to the first `end` character (not included), or
// its whole text; empty when it cannot be read.
std::string TextUpTo(const fs::path& file, char end)
{
    std::ifstream stream(file, std::ios::binary);
    std::string text;
    std::getline(stream, text, end);
    return text;
}

std::u16string Utf16Name(const std::string& bytes)
{
    return PathFromText(ValidUtf8(bytes)).u16string();
}

} // namespace

std::vector<Platform::Process> ProcessesIn(const fs::path& proc)
{
    std::vector<Platform::Process> processes;
    std::error_code error;
    for (fs::directory_iterator entry(proc, error), end; !error && entry != end; entry.increment(error)) {
        const auto id = ProcessId(entry->path().filename().string());
        if (!id)
            continue;
        Platform::Process process{*id, {}};
        for (const std::string& name :
             {TextUpTo(entry->path() / "comm", '\n'), TextUpTo(entry->path() / "cmdline", '\0')})
            if (!name.empty())
                process.names.push_back(Utf16Name(name));
        processes.push_back(std::move(process));
    }
    return processes;
}
