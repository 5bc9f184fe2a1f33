#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

// Sets or removes environment variables for one test and puts every one it
// touched back as it was when it goes.
class EnvironmentGuard {
    // A null value removes the variable (on Windows an empty one does).
    static void Put(const char* name, const char* value)
    {
#ifdef _WIN32
        _putenv_s(name, value ? value : "");
#else
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
#endif
    }

public:
    EnvironmentGuard() = default;
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

    // A null value removes the variable.
    void Set(const char* name, const char* value)
    {
        if (!saved.count(name)) {
            const char* old = std::getenv(name);
            saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        Put(name, value);
    }
    void Set(const char* name, const std::string& value) { Set(name, value.c_str()); }
    void Unset(const char* name) { Set(name, nullptr); }

    ~EnvironmentGuard()
    {
        for (const auto& [name, value] : saved)
            Put(name.c_str(), value ? value->c_str() : nullptr);
    }

private:
    std::map<std::string, std::optional<std::string>> saved;
};
