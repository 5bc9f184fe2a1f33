#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Values of the game's "Install Dir", each with the folder a Windows program
// takes from it: its path below drive C:, or none when the value names no
// folder (the drives are scanned instead). Both backends answer the same:
// Windows with the value as written, Linux with that folder in the prefix.
// A value that is not absolute, drive-relative ones such as "C:Games" among
// them, would name a folder below the current one (the release folder).
struct InstallDirValue {
    const char* name;
    std::u16string value;
    std::optional<std::filesystem::path> belowDriveC;
};

inline const InstallDirValue InstallDirValues[] = {
    {"Absolute", u"C:\\Games\\The Sims 4\\", std::filesystem::path("Games") / "The Sims 4" / ""},
    {"ForwardSlashes", u"c:/Games/The Sims 4", std::filesystem::path("Games") / "The Sims 4"},
    {"DriveRoot", u"C:\\", std::filesystem::path("")},
    {"DriveRelative", u"C:Games\\The Sims 4", std::nullopt},
    {"DriveRelativeDotDot", u"C:..\\Games", std::nullopt},
    {"DriveAlone", u"C:", std::nullopt},
    {"Relative", u"Games\\The Sims 4", std::nullopt},
    {"RootRelative", u"\\Games\\The Sims 4", std::nullopt},
};
