#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "loglines.h"

// The names of a folder's entries in the order the system delivers them (the
// order the engine walks them in). Take them before a run changes the folder.
inline std::vector<std::string> NamesInPlatformOrder(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const auto name = entry.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    return names;
}

// Log lines for entries in that order; each entry's lines come from its
// function, told whether the entry comes first.
using EntryLines = std::function<std::vector<LogLine>(bool first)>;

inline std::vector<LogLine> InPlatformOrder(const std::vector<std::string>& names,
                                            const std::map<std::string, EntryLines>& entries)
{
    std::vector<LogLine> lines;
    bool first = true;
    for (const std::string& name : names) {
        const auto found = entries.find(name);
        if (found == entries.end()) {
            lines.push_back({LogLevel::Unreadable, "unexpected entry " + name});
            continue;
        }
        for (LogLine& line : found->second(first))
            lines.push_back(std::move(line));
        first = false;
    }
    return lines;
}

inline std::vector<LogLine> Joined(std::initializer_list<std::vector<LogLine>> parts)
{
    std::vector<LogLine> lines;
    for (const auto& part : parts)
        lines.insert(lines.end(), part.begin(), part.end());
    return lines;
}
