#pragma once

// A kernel handle, closed when it goes. Null and INVALID_HANDLE_VALUE are
// both "no handle", as functions differ in which one they return.

#include <windows.h>

class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : handle(handle) {}
    ~Handle()
    {
        if (*this)
            CloseHandle(handle);
    }
    Handle(Handle&& other) noexcept : handle(other.handle) { other.handle = nullptr; }
    Handle& operator=(Handle&&) = delete;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    explicit operator bool() const { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle; }

private:
    HANDLE handle;
};
