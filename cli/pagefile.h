#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "log/logview.h"

// The installation log written to a file as the HTML page the wizard shows:
// the same fragments in the same order, byte for byte. Each line reaches
// the disk once it is complete. The file is opened once and only written
// through that handle: a FIFO, /dev/stdout or a process substitution
// (/dev/fd/N) takes the log as well as a file does.
class PageFile final : public LogView {
public:
    // Opens the file for writing, creating it when it is not there but
    // leaving what it holds until Start; what went wrong when it cannot.
    static std::variant<std::unique_ptr<PageFile>, std::string> Open(const std::filesystem::path& file);
    ~PageFile() override;

    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    void AppendToPage(const std::string& html) override;
    void LineWritten(LogLineLevel level, const std::string& message) override;

    // The log begins: a regular file of its own is emptied (not a pipe or a
    // device, and not the file that standard output or error goes to).
    void Start();
    // Writes what is pending; false when any write failed.
    bool Close();
    // Why the first write that failed did (the system's words).
    const std::string& Problem() const { return problem; }
    // The program ends before the log began: a file it made goes again, one
    // that was there stays as it was.
    void Discard();

private:
    PageFile(std::filesystem::path file, std::FILE* stream, bool created, bool emptiable);

    std::filesystem::path file;
    std::FILE* stream;
    bool created;
    bool emptiable;
    bool failed = false;
    std::string problem;

    void Fail();
};
