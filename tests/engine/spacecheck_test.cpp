// The check before an installation against a drive whose clusters differ
// from those of the drive the release lies on: what a file takes is
// counted in the clusters of the drive it goes to.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "disk/disk.h"
#include "loopmount.h"
#include "procedures/spacecheck.h"
#include "tempfolder.h"
#include "treesnapshot.h"

namespace fs = std::filesystem;

namespace {

#ifdef __linux__

// Real bytes at the end of the file (a larger size alone would be a hole
// that takes no room).
void Append(const fs::path& file, std::uintmax_t bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::app);
    const std::string block(64 * 1024, '\0');
    for (; bytes > 0; bytes -= std::min<std::uintmax_t>(bytes, block.size()))
        out.write(block.data(), static_cast<std::streamsize>(std::min<std::uintmax_t>(bytes, block.size())));
    out.flush();
    ASSERT_TRUE(out.good()) << file;
}

// 200 one-byte files take 200 KiB on a drive of 1 KiB blocks and 800 KiB on
// the temporary folder's 4 KiB: with 400 KiB free the drive takes them (and
// a real copy shows it), with 100 KiB it does not, and the check says so
// in the drive's own numbers.
TEST(FreeSpaceCheck, CountsTheClustersOfTheDriveMovedTo)
{
    TempFolder temp;
    const fs::path drive = temp / "Drive";
    const LoopMount mounted(temp / "drive.img", drive, 1024, 4096);
    if (!mounted.Mounted())
        GTEST_SKIP() << mounted.WhyNot();
    ASSERT_EQ(disk::ClusterBytes(drive), 1024u);
    if (disk::ClusterBytes(temp.Path()) <= 1024)
        GTEST_SKIP() << "the temporary folder's clusters are no larger than the drive's";

    constexpr std::uintmax_t files = 200;
    const fs::path data = temp / "release" / "MOXI";
    for (std::uintmax_t i = 0; i < files; ++i)
        PutFile(data / ("setting" + std::to_string(i) + ".ini"), "x");
    const std::uintmax_t needed = files * 1024;
    const fs::path filler = drive / "filler";

    Append(filler, disk::FreeBytes(drive) - 2 * needed);
    const std::uintmax_t roomy = disk::FreeBytes(drive);
    ASSERT_GT(roomy, needed + 64 * 1024);
    ASSERT_LT(roomy, 4 * needed) << "would fit in the release drive's clusters too";
    EXPECT_NO_THROW(CheckFreeSpace({{data, drive}}));
    fs::copy(data, drive / "MOXI", fs::copy_options::recursive);
    fs::remove_all(drive / "MOXI");

    Append(filler, disk::FreeBytes(drive) - needed / 2);
    const std::uintmax_t tight = disk::FreeBytes(drive);
    ASSERT_LT(tight, needed);
    try {
        CheckFreeSpace({{data, drive}});
        ADD_FAILURE() << "no shortfall found with " << tight << " bytes free";
    } catch (const NotEnoughSpace& shortfall) {
        EXPECT_EQ(shortfall.volume, drive);
        EXPECT_EQ(shortfall.needed, needed);
        EXPECT_EQ(shortfall.free, tight);
    }
}

#endif

} // namespace
