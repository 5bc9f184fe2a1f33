#include "platform/linux/launcherfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include "text/pathtext.h"

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd(fd) {}
    ~FileDescriptor()
    {
        if (fd >= 0)
            close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd; }

private:
    int fd;
};

} // namespace

// The kind of file is taken from the opened file itself, so a pipe put in
// place after a check cannot make the read wait. Opening a pipe without
// O_NONBLOCK would wait for a writer.
std::optional<std::string> ReadSmallRegularFile(const std::filesystem::path& file, std::size_t maxBytes)
{
    const FileDescriptor fd(open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return std::nullopt;
    struct stat status {};
    if (fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<unsigned long long>(status.st_size) > maxBytes)
        return std::nullopt;

    // The file may grow while it is read: reading stops as soon as it is
    // larger than allowed.
    std::string text;
    text.reserve(static_cast<std::size_t>(status.st_size));
    std::array<char, 16 * 1024> chunk;
    for (;;) {
        const ssize_t got = read(fd.get(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        if (static_cast<std::size_t>(got) > maxBytes - text.size())
            return std::nullopt;
        text.append(chunk.data(), static_cast<std::size_t>(got));
    }
    return text;
}

std::vector<std::filesystem::path> FilesWithExtension(const std::filesystem::path& folder, const std::string& extension)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error))
        if (entry->path().extension() == extension)
            files.push_back(entry->path());
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<std::filesystem::path> LauncherPrefixPath(const std::string& text, const std::filesystem::path& home)
{
    if (text.find('\0') != std::string::npos)
        return std::nullopt;
    if (text == "~")
        return home;
    if (text.starts_with("~/"))
        return home / PathFromText(text.substr(2)).relative_path(); // "~//x" stays in home
    if (text.starts_with('/'))
        return PathFromText(text);
    return std::nullopt;
}
