#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The lines of an installation log page, read back as (level, text), so that
// a test can compare a whole run with the lines it expects, in order.

enum class LogLevel { Info, Warning, Error, Notice, Unreadable };

struct LogLine {
    LogLevel level;
    std::string text;
    bool operator==(const LogLine&) const = default;
};

inline LogLine InfoLine(std::string text) { return {LogLevel::Info, std::move(text)}; }
inline LogLine WarningLine(std::string text) { return {LogLevel::Warning, std::move(text)}; }
inline LogLine ErrorLine(std::string text) { return {LogLevel::Error, std::move(text)}; }
inline LogLine NoticeLine(std::string text) { return {LogLevel::Notice, std::move(text)}; }

inline void PrintTo(const LogLine& line, std::ostream* out)
{
    static constexpr const char* names[] = {"Info", "Warning", "Error", "Notice", "Unreadable"};
    *out << names[static_cast<int>(line.level)] << "(\"" << line.text << "\")";
}

// Reads every line of every document on the page. Anything that is not a
// line of one of the four levels comes back as one Unreadable line, so that
// a comparison shows it.
inline std::vector<LogLine> LogLines(std::string_view page)
{
    struct Tags {
        LogLevel level;
        std::string_view before;
        std::string_view after;
    };
    static constexpr Tags levels[] = {
        {LogLevel::Info, "<font face=\"Courier New\">", "</font><br />\n"},
        {LogLevel::Warning, "<font face=\"Courier New\" color=\"#ffaa00\">", "</font><br />\n"},
        {LogLevel::Error, "<font face=\"Courier New\" color=\"#ff0000\"><b>", "</b></font><br />\n"},
        {LogLevel::Notice, "<font face=\"Courier New\" color=\"#aa55ff\"><i>", "</i></font><br />\n"},
    };
    static constexpr std::string_view frames[] = {"<html><body>\n", "</body></html>\n"};

    std::vector<LogLine> lines;
    while (!page.empty()) {
        bool read = false;
        for (std::string_view frame : frames) {
            if (page.starts_with(frame)) {
                page.remove_prefix(frame.size());
                read = true;
            }
        }
        for (const Tags& tags : levels) {
            if (read || !page.starts_with(tags.before))
                continue;
            const auto end = page.find(tags.after, tags.before.size());
            if (end == std::string_view::npos)
                continue;
            lines.push_back({tags.level, std::string(page.substr(tags.before.size(), end - tags.before.size()))});
            page.remove_prefix(end + tags.after.size());
            read = true;
        }
        if (!read) {
            lines.push_back({LogLevel::Unreadable, std::string(page)});
            break;
        }
    }
    return lines;
}

// The end of a failed installation's log: its "Installer failed!: " Error
// line, the further-information line behind it, and every line after those
// two (the cause, the undo). found is false when there is no such pair.
struct InstallFailureEnd {
    bool found = false;
    LogLine error;
    LogLine further;
    std::vector<LogLine> after;
};

inline InstallFailureEnd FindInstallFailure(const std::vector<LogLine>& lines)
{
    InstallFailureEnd end;
    for (std::size_t i = lines.size(); i-- > 0;) {
        if (lines[i].level != LogLevel::Error || !lines[i].text.starts_with("Installer failed!: ") ||
            i + 1 >= lines.size())
            continue;
        end.found = true;
        end.error = lines[i];
        end.further = lines[i + 1];
        end.after.assign(lines.begin() + static_cast<std::ptrdiff_t>(i) + 2, lines.end());
        break;
    }
    return end;
}

// The last line of a failed installation that put everything back.
inline const LogLine AllPutBackLine =
    InfoLine("The game and the MOXI release are as they were before the installation.");
