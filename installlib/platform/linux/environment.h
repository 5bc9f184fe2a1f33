#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// An environment variable's text; absent when it is unset or empty, which
// the programs we follow (Wine, the locale, XDG) treat alike.
inline std::optional<std::string> EnvironmentText(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}
