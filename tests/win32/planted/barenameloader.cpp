// The counter-check of the planting tests: a program that loads DLLs by
// their bare names, as wxWidgets does, with nothing set up against planted
// files. Arguments "oleacc.dll!LresultFromObject ...": each DLL is loaded
// and the function looked up. Exit code 0 when every function resolved into
// the system folder's copy (a planted DLL forwards there), 1 when a DLL did
// not load, 2 when a function is missing or lives elsewhere.

#include <windows.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path ModulePath(HMODULE module)
{
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

fs::path SystemFolder()
{
    std::wstring folder(MAX_PATH, L'\0');
    folder.resize(GetSystemDirectoryW(folder.data(), MAX_PATH));
    return folder;
}

bool SameFolder(const fs::path& a, const fs::path& b)
{
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        const auto bang = argument.find(L'!');
        const std::wstring dll = argument.substr(0, bang);
        const std::string function(argument.begin() + static_cast<std::ptrdiff_t>(bang) + 1, argument.end());

        const HMODULE module = LoadLibraryW(dll.c_str());
        if (module == nullptr)
            return 1;
        const auto address = reinterpret_cast<LPCWSTR>(GetProcAddress(module, function.c_str()));
        HMODULE owner = nullptr;
        if (address == nullptr ||
            !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                address, &owner) ||
            !SameFolder(ModulePath(owner).parent_path(), SystemFolder()))
            return 2;
    }
    return 0;
}
