#pragma once

#include <stdexcept>

// The engine's own failures. It carries nothing but its message:
// callers catch it as any std::exception and show what().
class InstallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
