/*
 * Works out which folder this run writes its state to and which one, belonging to another account,
 * it only reports. CurrentStateFolderInputs gathers the environment, the effective user and the
 * password database entries; ChooseStateFolders then decides from those values alone, without
 * touching the disk. Relative paths count as unset throughout.
 */
#include "platform/linux/statefolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/linux/environment.h"

namespace fs = std::filesystem;

namespace {

bool Absolute(const std::optional<std::string>& text) { return text && text->front() == '/'; }

std::optional<fs::path> BelowHome(const std::optional<fs::path>& home)
{
    if (!home)
        return std::nullopt;
    return *home / ".local" / "state" / "moxi-installer";
}

struct Account {
    std::optional<fs::path> home;
    std::string name;
};

Account AccountEntry(uid_t id)
{
    // The entry's strings point into this buffer, so they are copied into the Account before it
    // goes.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(id, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return {};
    Account account{std::nullopt, found->pw_name != nullptr ? found->pw_name : ""};
    if (found->pw_dir != nullptr && found->pw_dir[0] == '/')
        account.home = fs::path(found->pw_dir);
    return account;
}

} // namespace

StateFolders ChooseStateFolders(const StateFolderInputs& inputs)
{
    std::optional<fs::path> named;
    if (Absolute(inputs.xdgStateHome))
        named = fs::path(*inputs.xdgStateHome) / "moxi-installer";
    else if (Absolute(inputs.home))
        named = BelowHome(fs::path(*inputs.home));

    // An unknown owner counts as this account. Account 0 with a $HOME owned by 1000 gives true,
    // and then even $XDG_STATE_HOME no longer decides `own`.
    const bool anotherAccountsHome =
        Absolute(inputs.home) && inputs.homeOwner && *inputs.homeOwner != inputs.account;
    if (!anotherAccountsHome)
        return {named ? named : BelowHome(inputs.accountHome), {}};

    StateFolders folders{BelowHome(inputs.accountHome), {}};
    // With $XDG_STATE_HOME at /root/.local/state and root's home /root, both paths are equal and
    // nothing is listed twice.
    if (named && named != folders.own)
        folders.others.push_back({*named, Platform::OtherStateFolder::Runs::OtherAccount, inputs.homeOwnerName});
    return folders;
}

StateFolderInputs CurrentStateFolderInputs()
{
    StateFolderInputs inputs;
    inputs.xdgStateHome = EnvironmentText("XDG_STATE_HOME");
    inputs.home = EnvironmentText("HOME");
    inputs.account = geteuid();
    inputs.accountHome = AccountEntry(geteuid()).home;
    struct stat home {};
    if (Absolute(inputs.home) && stat(inputs.home->c_str(), &home) == 0) {
        inputs.homeOwner = home.st_uid;
        inputs.homeOwnerName = AccountEntry(home.st_uid).name;
        // An owner without a password entry is shown by number, such as "1000".
        if (inputs.homeOwnerName.empty())
            inputs.homeOwnerName = std::to_string(home.st_uid);
    }
    return inputs;
}
