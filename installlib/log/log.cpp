/*
 * Turns each message into one HTML line, its level's tags around it, and appends it to the view
 * piece by piece. The open logs of a thread form a chain through `outer`, with `OpenLog` at its
 * newest end. Logs must therefore be destroyed in reverse order of creation, on the thread that
 * made them, and the view must outlive its log.
 */
#include "log/log.h"

namespace {

constexpr std::string_view DocumentOpening = "<html><body>\n";
constexpr std::string_view DocumentClosing = "</body></html>\n";

constexpr std::string_view InfoOpening = "<font face=\"Courier New\">";
constexpr std::string_view InfoClosing = "</font><br />\n";
constexpr std::string_view WarningOpening = "<font face=\"Courier New\" color=\"#ffaa00\">";
constexpr std::string_view WarningClosing = "</font><br />\n";
constexpr std::string_view ErrorOpening = "<font face=\"Courier New\" color=\"#ff0000\"><b>";
constexpr std::string_view ErrorClosing = "</b></font><br />\n";
constexpr std::string_view NoticeOpening = "<font face=\"Courier New\" color=\"#aa55ff\"><i>";
constexpr std::string_view NoticeClosing = "</i></font><br />\n";

thread_local InstallLog* OpenLog = nullptr;

} // namespace

InstallLog::InstallLog(LogView& view) : view(&view), outer(OpenLog)
{
    view.AppendToPage(std::string(DocumentOpening));
    // Set only once the opening is written: if the view throws there, no destructor runs to take
    // the pointer back.
    OpenLog = this;
}

InstallLog::~InstallLog()
{
    // With A opened first and B inside it, ending B makes A current again, and ending A leaves
    // null.
    OpenLog = outer;
    // Runs while an exception unwinds too: it must not throw.
    try {
        view->AppendToPage(std::string(DocumentClosing));
    } catch (...) {
    }
}

InstallLog* InstallLog::OpenOnThisThread() { return OpenLog; }

void InstallLog::Info(const std::string& message) { Line(LogLineLevel::Info, InfoOpening, message, InfoClosing); }
void InstallLog::Warning(const std::string& message)
{
    Line(LogLineLevel::Warning, WarningOpening, message, WarningClosing);
}
void InstallLog::Error(const std::string& message) { Line(LogLineLevel::Error, ErrorOpening, message, ErrorClosing); }
void InstallLog::Notice(const std::string& message)
{
    Line(LogLineLevel::Notice, NoticeOpening, message, NoticeClosing);
}

void InstallLog::Line(LogLineLevel level, std::string_view before, const std::string& message, std::string_view after)
{
    view->AppendToPage(std::string(before));
    view->AppendToPage(message);
    view->AppendToPage(std::string(after));
    view->LineWritten(level, message);
}
