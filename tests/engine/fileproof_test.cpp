// What tells a file that an installation moved from anything put in its
// place later: the proofs its journal keeps for a tree's files.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "disk/primitives.h"
#include "safetynet/journalrecord.h"
#include "tempfolder.h"
#include "treesnapshot.h"

#ifdef __linux__
#include "loopmount.h"
#endif

namespace fs = std::filesystem;

namespace {

// The listing of a folder that holds one file, "a/Settings.ini": the
// folder "a" first, then the file.
disk::TreeEntry ListOne(const fs::path& folder)
{
    const auto entries = disk::primitives::ListEntries(folder);
    EXPECT_EQ(entries.size(), 2u);
    if (entries.size() != 2)
        return {};
    EXPECT_EQ(entries.front().name, fs::path("a").native());
    EXPECT_TRUE(entries.front().isDirectory);
    EXPECT_FALSE(entries.back().isDirectory);
    return entries.back();
}

// The proof of a file made after the listing, under its own inode and the
// listing's time: what a file made anew under the listed inode would show.
std::string ListedTimeWithInodeOf(const std::string& listed, const fs::path& file)
{
    const auto birth = disk::primitives::BirthOf(file);
    std::string proof(1, 'b');
    proof.append(std::to_string(birth ? birth->inode : 0));
    proof.append(listed.substr(listed.find(':')));
    return proof;
}

} // namespace

// A tree's file, moved on its drive, is still the one listed; a file made
// after the listing is not, even with the listed inode.
TEST(FileProof, ATreeFileIsTheListedOneAndAFileMadeLaterIsNot)
{
    TempFolder temp;
    PutFile(temp / "release" / "a" / "Settings.ini", "release");
    const auto listed = ListOne(temp / "release");
    ASSERT_EQ(listed.name, (fs::path("a") / "Settings.ini").native());

    fs::create_directories(temp / "game" / "a");
    fs::rename(temp / "release" / "a" / "Settings.ini", temp / "game" / "a" / "Settings.ini");
    EXPECT_TRUE(disk::IsProvenBy(temp / "game" / "a" / "Settings.ini", listed.proof)) << listed.proof;

    if (listed.proof[0] != 'b')
        GTEST_SKIP() << "the temporary folder's drive does not keep when each file was made";
    // A tick of the file system's clock later, as anything after a cut is.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fs::remove(temp / "game" / "a" / "Settings.ini");
    PutFile(temp / "game" / "a" / "Settings.ini", "the player's");
    const fs::path remade = temp / "game" / "a" / "Settings.ini";
    EXPECT_FALSE(disk::IsProvenBy(remade, listed.proof));
    EXPECT_FALSE(disk::IsProvenBy(remade, ListedTimeWithInodeOf(listed.proof, remade)));
}

TEST(FileProof, ABirthProofThatDoesNotReadWholeProvesNothing)
{
    TempFolder temp;
    PutFile(temp / "release" / "Settings.ini", "release");
    const auto birth = disk::primitives::BirthOf(temp / "release" / "Settings.ini");
    if (!birth)
        GTEST_SKIP() << "the temporary folder's drive does not keep when each file was made";
    const std::string inode = std::to_string(birth->inode);
    const std::string late = std::to_string(birth->madeAt + 1000000000);
    ASSERT_TRUE(disk::IsProvenBy(temp / "release" / "Settings.ini", "b" + inode + ":" + late));
    const std::vector<std::string> broken = {"b",
                                             "b" + inode,
                                             "b" + inode + ":",
                                             "b:" + late,
                                             "b" + inode + "x:" + late,
                                             "b" + inode + ":" + late + "x",
                                             "b" + inode + ":" + late + ":1",
                                             "b-" + inode + ":" + late,
                                             // made after the time it names
                                             "b" + inode + ":" + std::to_string(birth->madeAt - 1)};
    for (const std::string& proof : broken)
        EXPECT_FALSE(disk::IsProvenBy(temp / "release" / "Settings.ini", proof)) << proof;
}

#ifdef __linux__
// A drive whose inodes are too small to keep when each file was made: each
// file is asked for its inode and the time of its last write instead (in
// whole seconds on such a drive), and a file written anew later is not the
// listed one.
TEST(FileProof, ADriveWithoutBirthTimesAsksEachFile)
{
    TempFolder temp;
    const fs::path drive = temp / "Drive";
    const LoopMount mounted(temp / "drive.img", drive, 1024, 4096, "-I 128");
    if (!mounted.Mounted())
        GTEST_SKIP() << mounted.WhyNot();
    PutFile(drive / "release" / "a" / "Settings.ini", "release");
    ASSERT_FALSE(disk::primitives::BirthOf(drive / "release" / "a" / "Settings.ini"));

    const auto listed = ListOne(drive / "release");
    EXPECT_EQ(listed.proof[0], 'i') << listed.proof;
    fs::create_directories(drive / "game" / "a");
    fs::rename(drive / "release" / "a" / "Settings.ini", drive / "game" / "a" / "Settings.ini");
    EXPECT_TRUE(disk::IsProvenBy(drive / "game" / "a" / "Settings.ini", listed.proof));

    fs::remove(drive / "game" / "a" / "Settings.ini");
    PutFile(drive / "game" / "a" / "Settings.ini", "the player's");
    fs::last_write_time(drive / "game" / "a" / "Settings.ini",
                        fs::last_write_time(drive / "game" / "a" / "Settings.ini") + std::chrono::minutes(5));
    EXPECT_FALSE(disk::IsProvenBy(drive / "game" / "a" / "Settings.ini", listed.proof));
}
#endif
