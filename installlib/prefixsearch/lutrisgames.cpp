#include "prefixsearch/lutrisgames.h"

#include <yaml-cpp/yaml.h>

#include <string>

#include "prefixsearch/launcherfiles.h"

namespace fs = std::filesystem;

// yaml-cpp raises its exceptions for text that is no YAML, for nesting
// deeper than its bound and for a node of another kind than asked for.
std::optional<fs::path> LutrisGamePrefix(const fs::path& gameFile, const fs::path& home)
{
    const auto text = ReadSmallRegularFile(gameFile, MaxLauncherFileBytes);
    if (!text)
        return std::nullopt;
    try {
        const YAML::Node config = YAML::Load(*text);
        if (!config.IsMap())
            return std::nullopt;
        const YAML::Node game = config["game"];
        if (!game.IsMap())
            return std::nullopt;
        const YAML::Node prefix = game["prefix"];
        if (!prefix.IsScalar())
            return std::nullopt;
        return LauncherPrefixPath(prefix.Scalar(), home);
    } catch (const YAML::Exception&) {
        return std::nullopt;
    }
}

std::vector<fs::path> LutrisPrefixes(const fs::path& gamesFolder, const fs::path& home)
{
    std::vector<fs::path> prefixes;
    for (const fs::path& file : FilesWithExtension(gamesFolder, ".yml"))
        if (auto prefix = LutrisGamePrefix(file, home))
            prefixes.push_back(std::move(*prefix));
    return prefixes;
}
