#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The forms under which a folder may be named: as given (made absolute and
// lexically normal) and with its links resolved. A form that cannot be made
// is left out.
std::vector<std::filesystem::path> PathForms(const std::filesystem::path& path);

// The names (as UTF-8) of a path below a folder, none for the folder itself;
// absent when the path does not lie there. Names are compared as they are.
std::optional<std::vector<std::string>> NamesBelow(const std::filesystem::path& folder,
                                                   const std::filesystem::path& path);
