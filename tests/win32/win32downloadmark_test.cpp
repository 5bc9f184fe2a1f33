// The download mark as the Windows build meets it. On NTFS it is the stream
// "d3d11.dll:Zone.Identifier" of the DLL, which no folder listing shows.
// Under Wine, on a Linux file system, the same path names an ordinary file
// with a colon in its name beside the DLL, and listings show it. Unblocking
// removes it either way.

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <set>
#include <string>

#include "log/log.h"
#include "loglines.h"
#include "procedures/unblock.h"
#include "stringlogview.h"
#include "tempfolder.h"
#include "text/pathtext.h"
#include "treesnapshot.h"
#include "winetesting.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> Listing(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(PathText(entry.path().filename()));
    return names;
}

TEST(Win32DownloadMark, IsRemovedAndOnlyWineListsIt)
{
    TempFolder temp;
    const fs::path dll = temp / "d3d11.dll";
    const fs::path mark = PathFromText(PathText(dll) + ":Zone.Identifier");
    PutFile(dll, "MZ moxi");
    PutFile(mark, "[ZoneTransfer]\r\nZoneId=3\r\n");

    // The mark is there for the Win32 functions either way.
    EXPECT_NE(GetFileAttributesW(mark.c_str()), INVALID_FILE_ATTRIBUTES);
    const std::set<std::string> listed = Listing(temp.Path());
    if (winetesting::IsWine()) {
        EXPECT_EQ(listed, (std::set<std::string>{"d3d11.dll", "d3d11.dll:Zone.Identifier"}));
    } else {
        EXPECT_EQ(listed, (std::set<std::string>{"d3d11.dll"}));
    }

    StringLogView view;
    {
        InstallLog log(view);
        UnblockFile(dll, false, log);
    }
    EXPECT_EQ(LogLines(view.page), (std::vector<LogLine>{
                                        WarningLine("Deleting \"" + PathText(mark) + "\""),
                                        NoticeLine("MOXI DLL unblocked"),
                                    }));
    EXPECT_EQ(GetFileAttributesW(mark.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Listing(temp.Path()), (std::set<std::string>{"d3d11.dll"}));
    EXPECT_EQ(FileBytes(dll), "MZ moxi");
}

} // namespace
