/*
 * Asks Windows for the owner of a file or folder and gives the account's name, without its domain,
 * as UTF-8; the result is empty when either lookup fails.
 */
#include <windows.h>
#include <aclapi.h>

#include <string>

#include "disk/owneraccount.h"

std::string disk::primitives::OwnerAccountName(const std::filesystem::path& path)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring text = path.wstring();
    if (GetNamedSecurityInfoW(text.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return {};
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameSize = 256;
    DWORD domainSize = 256;
    SID_NAME_USE use{};
    const bool known = LookupAccountSidW(nullptr, owner, name, &nameSize, domain, &domainSize, &use);
    // `owner` points into the descriptor's memory, so this must wait until the account lookup has
    // used it.
    LocalFree(descriptor);
    if (!known)
        return {};
    const std::filesystem::path asPath(name);
    const std::u8string utf8 = asPath.u8string();
    return std::string(utf8.begin(), utf8.end());
}
