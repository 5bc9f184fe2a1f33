#include "log/log.h"

namespace {

const std::string DocumentOpening = "<html><body>\n";
const std::string DocumentClosing = "</body></html>\n";

const std::string InfoOpening = "<font face=\"Courier New\">";
const std::string InfoClosing = "</font><br />\n";
const std::string WarningOpening = "<font face=\"Courier New\" color=\"#ffaa00\">";
const std::string WarningClosing = "</font><br />\n";
const std::string ErrorOpening = "<font face=\"Courier New\" color=\"#ff0000\"><b>";
const std::string ErrorClosing = "</b></font><br />\n";
const std::string NoticeOpening = "<font face=\"Courier New\" color=\"#aa55ff\"><i>";
const std::string NoticeClosing = "</i></font><br />\n";

thread_local InstallLog* OpenLog = nullptr;

} // namespace

InstallLog::InstallLog(LogView& view) : view(&view), outer(OpenLog)
{
    view.AppendToPage(DocumentOpening);
    OpenLog = this;
}

InstallLog::~InstallLog()
{
    OpenLog = outer;
    // Runs while an exception unwinds too: it must not throw.
    try {
        view->AppendToPage(DocumentClosing);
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

void InstallLog::Line(LogLineLevel level, const std::string& before, const std::string& message,
                      const std::string& after)
{
    view->AppendToPage(before);
    view->AppendToPage(message);
    view->AppendToPage(after);
    view->LineWritten(level, message);
}
