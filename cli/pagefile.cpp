#include "pagefile.h"

#include <cerrno>
#include <system_error>

#include "text/pathtext.h"

namespace {

std::FILE* OpenForWriting(const std::filesystem::path& file)
{
#ifdef _WIN32
    return _wfopen(file.c_str(), L"ab");
#else
    return std::fopen(file.c_str(), "ab");
#endif
}

} // namespace

std::variant<std::unique_ptr<PageFile>, std::string> PageFile::Open(const std::filesystem::path& file)
{
    std::error_code ignored;
    const bool created = !std::filesystem::exists(file, ignored);
    std::FILE* stream = OpenForWriting(file);
    if (stream == nullptr)
        return "Cannot write the log file " + QuotedPathText(file) + ": " + std::generic_category().message(errno);
    return std::unique_ptr<PageFile>(new PageFile(file, stream, created));
}

PageFile::PageFile(std::filesystem::path file, std::FILE* stream, bool created)
    : file(std::move(file)), stream(stream), created(created)
{
}

PageFile::~PageFile() { Close(); }

void PageFile::Start()
{
    // Opened for appending: after this every write goes to the new end.
    std::error_code error;
    std::filesystem::resize_file(file, 0, error);
    if (error) {
        failed = true;
        problem = error.message();
    } else if (stream && std::fflush(stream) != 0) {
        Fail();
    }
}

void PageFile::AppendToPage(const std::string& html)
{
    if (stream && std::fwrite(html.data(), 1, html.size(), stream) != html.size())
        Fail();
}

void PageFile::LineWritten(LogLineLevel, const std::string&)
{
    if (stream && std::fflush(stream) != 0)
        Fail();
}

bool PageFile::Close()
{
    if (stream) {
        if (std::fclose(stream) != 0)
            Fail();
        stream = nullptr;
    }
    return !failed;
}

// Called right after the failed call, while errno still tells why.
void PageFile::Fail()
{
    if (!failed)
        problem = std::generic_category().message(errno);
    failed = true;
}

void PageFile::Discard()
{
    Close();
    std::error_code ignored;
    if (created)
        std::filesystem::remove(file, ignored);
}
