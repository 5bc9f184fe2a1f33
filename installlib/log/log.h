#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "log/logview.h"

// The colour-coded HTML installation log. Creating it opens an HTML document
// in the view, destroying it closes the document (also while an exception
// unwinds), and every line in between is one level's tags around the
// message. Messages are UTF-8 and go into the page unchanged: no escaping.
class InstallLog {
public:
    explicit InstallLog(LogView& view);
    ~InstallLog();

    InstallLog(const InstallLog&) = delete;
    InstallLog& operator=(const InstallLog&) = delete;

    // The log open on this thread, the latest when several are; null when
    // none is. For what the engine notes where it is given no log (the
    // search for the Wine prefix, which runs at the first question).
    static InstallLog* OpenOnThisThread();

    void Info(const std::string& message);
    void Warning(const std::string& message);
    void Error(const std::string& message);
    void Notice(const std::string& message);

    // Composed forms: the parts are stream-inserted one after another, with
    // no separator, into one message.
    template <typename... Parts>
        requires(sizeof...(Parts) >= 2)
    void Info(const Parts&... parts) { Info(Compose(parts...)); }
    template <typename... Parts>
        requires(sizeof...(Parts) >= 2)
    void Warning(const Parts&... parts) { Warning(Compose(parts...)); }
    template <typename... Parts>
        requires(sizeof...(Parts) >= 2)
    void Error(const Parts&... parts) { Error(Compose(parts...)); }
    template <typename... Parts>
        requires(sizeof...(Parts) >= 2)
    void Notice(const Parts&... parts) { Notice(Compose(parts...)); }

private:
    template <typename... Parts>
    static std::string Compose(const Parts&... parts)
    {
        // A path would be inserted quoted; messages take PathText(path).
        static_assert((!std::is_same_v<Parts, std::filesystem::path> && ...),
                      "pass PathText(path), not a path");
        std::ostringstream text;
        (text << ... << parts);
        return text.str();
    }

    void Line(LogLineLevel level, std::string_view before, const std::string& message, std::string_view after);

    LogView* view;
    InstallLog* outer; // the log open on this thread before this one
};
