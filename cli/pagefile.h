#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "log/logview.h"

// The installation log written to a file as the HTML page the wizard shows:
// the same fragments in the same order, byte for byte. Each line reaches
// the disk once it is complete.
class PageFile final : public LogView {
public:
    // Creates the file, or empties it; what went wrong when it cannot.
    static std::variant<std::unique_ptr<PageFile>, std::string> Open(const std::filesystem::path& file);
    ~PageFile() override;

    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    void AppendToPage(const std::string& html) override;
    void LineWritten(LogLineLevel level, const std::string& message) override;

    // Writes what is pending; false when any write failed.
    bool Close();
    // The program ends before a log began: a file it made goes again.
    void Discard();

private:
    PageFile(std::filesystem::path file, std::FILE* stream, bool created);

    std::filesystem::path file;
    std::FILE* stream;
    bool created;
    bool failed = false;
};
