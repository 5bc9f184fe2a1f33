#include "pagefile.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "text/pathtext.h"

namespace {

#ifdef _WIN32

int OpenDescriptor(const std::filesystem::path& file, int extraFlags)
{
    return _wopen(file.c_str(), _O_WRONLY | _O_APPEND | _O_BINARY | _O_NOINHERIT | extraFlags, _S_IREAD | _S_IWRITE);
}

bool IsRegularFile(int descriptor)
{
    struct _stat64 status{};
    return _fstat64(descriptor, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
}

int EmptyFile(int descriptor) { return _chsize_s(descriptor, 0) == 0 ? 0 : -1; }

std::FILE* StreamOf(int descriptor) { return _fdopen(descriptor, "ab"); }

int DescriptorOf(std::FILE* stream) { return _fileno(stream); }

int Duplicate(int descriptor) { return _dup(descriptor); }

void CloseDescriptor(int descriptor) { _close(descriptor); }

// Standard output and the file are not compared: Windows has no
// /dev/stdout to name.
int SharedStandardStream(int) { return -1; }

#else

int OpenDescriptor(const std::filesystem::path& file, int extraFlags)
{
    return open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | extraFlags, 0666);
}

bool IsRegularFile(int descriptor)
{
    struct stat status{};
    return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

int EmptyFile(int descriptor) { return ftruncate(descriptor, 0); }

std::FILE* StreamOf(int descriptor) { return fdopen(descriptor, "ab"); }

int DescriptorOf(std::FILE* stream) { return fileno(stream); }

int Duplicate(int descriptor) { return fcntl(descriptor, F_DUPFD_CLOEXEC, 0); }

void CloseDescriptor(int descriptor) { close(descriptor); }

// The standard stream (1 or 2) that writes into the same file, else -1.
// Opening /dev/stdout makes a second handle on that file with an offset of
// its own; the log and the output would write over each other.
int SharedStandardStream(int descriptor)
{
    struct stat file{};
    if (fstat(descriptor, &file) != 0 || !S_ISREG(file.st_mode))
        return -1;
    for (const int standard : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat other{};
        if (fstat(standard, &other) == 0 && other.st_dev == file.st_dev && other.st_ino == file.st_ino)
            return standard;
    }
    return -1;
}

#endif

} // namespace

std::variant<std::unique_ptr<PageFile>, std::string> PageFile::Open(const std::filesystem::path& file)
{
    // Made here, or there before (a file, a device, a FIFO): told apart by
    // the opening itself.
    bool created = true;
    int descriptor = OpenDescriptor(file, O_CREAT | O_EXCL);
    if (descriptor < 0 && errno == EEXIST) {
        created = false;
        descriptor = OpenDescriptor(file, 0);
    }
    const auto cannot = [&file] {
        return "Cannot write the log file " + QuotedPathText(file) + ": " + std::generic_category().message(errno);
    };
    if (descriptor < 0)
        return cannot();
    bool emptiable = IsRegularFile(descriptor);
    if (const int standard = SharedStandardStream(descriptor); standard >= 0) {
        // Written through the standard stream's own handle, after what the
        // program printed there; and never emptied.
        CloseDescriptor(descriptor);
        descriptor = Duplicate(standard);
        emptiable = false;
        if (descriptor < 0)
            return cannot();
    }
    std::FILE* stream = StreamOf(descriptor);
    if (stream == nullptr) {
        const int error = errno;
        CloseDescriptor(descriptor);
        errno = error;
        return cannot();
    }
    return std::unique_ptr<PageFile>(new PageFile(file, stream, created, emptiable));
}

PageFile::PageFile(std::filesystem::path file, std::FILE* stream, bool created, bool emptiable)
    : file(std::move(file)), stream(stream), created(created), emptiable(emptiable)
{
}

PageFile::~PageFile() { Close(); }

void PageFile::Start()
{
    // Opened for appending: after this every write goes to the new end.
    if (stream && emptiable && EmptyFile(DescriptorOf(stream)) != 0)
        Fail();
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
