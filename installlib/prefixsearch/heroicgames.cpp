#include "prefixsearch/heroicgames.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "prefixsearch/launcherfiles.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Only the games' own members matter: objects and arrays further in
// (wineVersion, environment lists) are read over and never built, so deep
// nesting costs no memory beyond the parser's own stack of levels.
bool KeepGamesMembersOnly(int depth, json::parse_event_t event, json&)
{
    const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    return !(opens && depth >= 2);
}

} // namespace

std::vector<fs::path> HeroicGamePrefixes(const fs::path& gamesConfigFile, const fs::path& home)
{
    const auto text = ReadSmallRegularFile(gamesConfigFile, MaxLauncherFileBytes);
    if (!text)
        return {};
    const json config = json::parse(*text, KeepGamesMembersOnly, /*allow_exceptions=*/false);
    if (!config.is_object())
        return {};
    std::vector<fs::path> prefixes;
    // nlohmann::json keeps an object's members sorted by name, which also
    // keeps a file of very many members from taking quadratic time.
    for (const json& game : config) {
        if (!game.is_object())
            continue;
        const auto prefix = game.find("winePrefix");
        if (prefix == game.end() || !prefix->is_string())
            continue;
        if (auto path = LauncherPrefixPath(prefix->get<std::string>(), home))
            prefixes.push_back(std::move(*path));
    }
    return prefixes;
}

std::vector<fs::path> HeroicPrefixes(const fs::path& gamesConfigFolder, const fs::path& home)
{
    std::vector<fs::path> prefixes;
    for (const fs::path& file : FilesWithExtension(gamesConfigFolder, ".json"))
        for (fs::path& prefix : HeroicGamePrefixes(file, home))
            prefixes.push_back(std::move(prefix));
    return prefixes;
}
