// The no-replace rename where the system has none to give: a sandbox's
// seccomp filter or an older kernel answers renameat2 with ENOSYS or EPERM,
// a file system that cannot tell with EINVAL. The rename still happens and
// still never replaces what is there.

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <filesystem>

#include <gtest/gtest.h>

#include "disk/primitives.h"
#include "tempfolder.h"
#include "treesnapshot.h"

namespace fs = std::filesystem;

namespace {

// From now on renameat2 fails with `error` in this process, as under a
// sandbox's filter; every other call goes through.
bool RefuseRenameat2(int error)
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(error)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// In the child: the number of the first check that failed, 0 when all held.
int RenamesUnderTheFilter(const fs::path& folder, int error)
{
    if (!RefuseRenameat2(error))
        return 1;
    // The system call itself (glibc's wrapper turns ENOSYS into EINVAL).
    errno = 0;
    if (syscall(SYS_renameat2, AT_FDCWD, (folder / "a").c_str(), AT_FDCWD, (folder / "c").c_str(),
                RENAME_NOREPLACE) == 0 ||
        errno != error)
        return 2; // the filter is not in the way
    using disk::primitives::RenameNoReplace;
    if (RenameNoReplace(folder / "a", folder / "c") || !fs::exists(folder / "c") || fs::exists(folder / "a"))
        return 3; // a free name: renamed
    if (RenameNoReplace(folder / "c", folder / "b") != std::errc::file_exists || !fs::exists(folder / "c"))
        return 4; // a file there: kept
    if (RenameNoReplace(folder / "full", folder / "empty") != std::errc::file_exists ||
        !fs::exists(folder / "full" / "x"))
        return 5; // an empty folder there, which rename(2) would replace: kept
    return 0;
}

} // namespace

TEST(RenameNoReplace, FallsBackWhereTheSystemRefusesItsOwn)
{
    for (const int error : {ENOSYS, EPERM, EINVAL}) {
        SCOPED_TRACE(std::strerror(error));
        TempFolder folder;
        PutFile(folder / "a", "a");
        PutFile(folder / "b", "b");
        PutFile(folder / "full" / "x", "x");
        fs::create_directory(folder / "empty");
        const pid_t child = fork();
        if (child == 0)
            _exit(RenamesUnderTheFilter(folder.Path(), error));
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the check that failed";
        EXPECT_EQ(FileBytes(folder / "b"), "b");
    }
}
