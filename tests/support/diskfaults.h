#pragma once

#include <filesystem>
#include <ios>
#include <optional>
#include <string>
#include <system_error>

#include "disk/disk.h"

// Counts the disk unit's reads and changes for its lifetime and, when armed,
// makes one of them fail with the error a real failure of that kind raises.
// Put in place as a local object; the hooks it replaced come back when it
// goes.
//
//   DiskFaults counting;                                   // fails nothing
//   const auto fault = DiskFaults::FailChange(7);          // the 7th change
//   const auto fault = DiskFaults::FailChange(2, disk::Change::Rename);
//   const auto fault = DiskFaults::FailRead(3);            // the 3rd read
class DiskFaults {
public:
    DiskFaults() : DiskFaults(Target::None, 0, std::nullopt, std::nullopt) {}

    // Fails the k-th change (counted from 1), of any kind or of one kind.
    static DiskFaults FailChange(int k, std::optional<disk::Change> only = std::nullopt)
    {
        return DiskFaults(Target::Change, k, only, std::nullopt);
    }
    // Fails the k-th read (counted from 1), of any kind or of one kind.
    static DiskFaults FailRead(int k, std::optional<disk::Read> only = std::nullopt)
    {
        return DiskFaults(Target::Read, k, std::nullopt, only);
    }

    ~DiskFaults()
    {
        disk::SetChangeHook(std::move(previousChangeHook));
        disk::SetReadHook(std::move(previousReadHook));
    }
    DiskFaults(const DiskFaults&) = delete;
    DiskFaults& operator=(const DiskFaults&) = delete;

    int Changes() const { return changes; }
    int Reads() const { return reads; }

    // Whether the armed failure was raised, with what message, at which path.
    bool Fired() const { return fired; }
    const std::string& Message() const { return message; }
    const std::filesystem::path& Path() const { return failedPath; }

    // The errors raised: what the system reports when a disk is full, a file
    // is in use or refused, or a device fails.
    [[noreturn]] static void RaiseFor(disk::Change change, const std::filesystem::path& path)
    {
        using disk::Change;
        switch (change) {
        case Change::CreateDirectories:
            Raise("cannot create directories", path, std::errc::permission_denied);
        case Change::Copy:
            Raise("cannot copy file", path, std::errc::no_space_on_device);
        case Change::Remove:
            Raise("cannot remove", path, std::errc::permission_denied);
        case Change::Rename:
            Raise("cannot rename", path, std::errc::io_error);
        case Change::WriteBytes:
            // What a stream with exceptions enabled raises when a write fails.
            throw std::ios_base::failure("basic_ios::clear", std::io_errc::stream);
        }
        Raise("unknown change", path, std::errc::io_error);
    }
    [[noreturn]] static void RaiseFor(disk::Read read, const std::filesystem::path& path)
    {
        using disk::Read;
        switch (read) {
        case Read::DirectoryEntries:
            Raise("directory iterator cannot open directory", path, std::errc::permission_denied);
        case Read::CurrentFolder:
            Raise("cannot get current path", path, std::errc::no_such_file_or_directory);
        default:
            Raise("status", path, std::errc::io_error);
        }
    }

private:
    enum class Target { None, Change, Read };

    DiskFaults(Target failing, int at, std::optional<disk::Change> change, std::optional<disk::Read> read)
        : target(failing), k(at), onlyChange(change), onlyRead(read)
    {
        // The hooks point at this object, which never moves (no copies).
        previousChangeHook = disk::SetChangeHook([this](disk::Change kind, const std::filesystem::path& path) {
            ++changes;
            if (target == Target::Change && (!onlyChange || *onlyChange == kind) && ++matching == k)
                Fire([&] { RaiseFor(kind, path); }, path);
        });
        previousReadHook = disk::SetReadHook([this](disk::Read kind, const std::filesystem::path& path) {
            ++reads;
            if (target == Target::Read && (!onlyRead || *onlyRead == kind) && ++matching == k)
                Fire([&] { RaiseFor(kind, path); }, path);
        });
    }

    template <typename RaiseIt>
    void Fire(RaiseIt raise, const std::filesystem::path& path)
    {
        fired = true;
        failedPath = path;
        try {
            raise();
        } catch (const std::exception& error) {
            message = error.what();
            throw;
        }
    }

    [[noreturn]] static void Raise(const char* what, const std::filesystem::path& path, std::errc error)
    {
        throw std::filesystem::filesystem_error(what, path, std::make_error_code(error));
    }

    Target target;
    int k;
    std::optional<disk::Change> onlyChange;
    std::optional<disk::Read> onlyRead;
    int changes = 0;
    int reads = 0;
    int matching = 0;
    bool fired = false;
    std::string message;
    std::filesystem::path failedPath;
    disk::ChangeHook previousChangeHook;
    disk::ReadHook previousReadHook;
};
