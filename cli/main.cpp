// The command-line program's entry point: the arguments as UTF-8, the
// program, and its exit status. An error that nothing else caught ends it
// with status 1 and its message.

#include <exception>
#include <new>
#include <string>
#include <vector>

#include "program.h"
#include "terminal.h"

#ifdef _WIN32
#include "text/unicode.h"
#endif

namespace {

int Run(const std::vector<std::string>& arguments)
{
    KeepRunningWhenOutputCloses();
    try {
        return static_cast<int>(RunProgram(arguments));
    } catch (const std::bad_alloc&) {
        Write(Stream::Error, "moxi-installer-cli: out of memory\n");
    } catch (const std::exception& error) {
        Write(Stream::Error, std::string("moxi-installer-cli: ") + error.what() + "\n");
    }
    return static_cast<int>(ExitStatus::ProcedureFailed);
}

} // namespace

#ifdef _WIN32

// The wide command line: a narrow one would come in the ANSI code page.
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        arguments.push_back(Utf8FromUtf16WithReplacement(std::u16string(argument.begin(), argument.end())));
    }
    return Run(arguments);
}

#else

int main(int argc, char** argv) { return Run(std::vector<std::string>(argv + 1, argv + argc)); }

#endif
