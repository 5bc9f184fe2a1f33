/*
 * Gives the forms of a path and compares paths name by name, so "/a/bc" does not count as below
 * "/a/b".
 */
#include "platform/linux/pathbelow.h"

#include <system_error>

#include "text/pathtext.h"

namespace fs = std::filesystem;

std::vector<fs::path> PathForms(const fs::path& path)
{
    std::vector<fs::path> forms;
    std::error_code error;
    if (fs::path absolute = fs::absolute(path, error); !error)
        forms.push_back(absolute.lexically_normal());
    // Links are resolved in the part that exists, so a path not yet created has this form too.
    if (fs::path canonical = fs::weakly_canonical(path, error); !error)
        forms.push_back(std::move(canonical));
    return forms;
}

std::optional<std::vector<std::string>> NamesBelow(const fs::path& folder, const fs::path& path)
{
    auto at = path.begin();
    for (const fs::path& name : folder) {
        if (name.empty())
            continue; // the trailing separator of "/a/b/"
        if (at == path.end() || *at != name)
            return std::nullopt;
        ++at;
    }
    // With folder "/a/b/" and path "/a/b/c/", only "c" is left here.
    std::vector<std::string> names;
    for (; at != path.end(); ++at)
        if (!at->empty())
            names.push_back(PathText(*at));
    return names;
}
