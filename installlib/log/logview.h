#pragma once

#include <string>

// The four levels of the installation log's lines.
enum class LogLineLevel { Info, Warning, Error, Notice };

// Where the installation log goes. The log needs one thing of its view:
// append a piece of HTML (UTF-8) to the end of the displayed page. A view
// that shows the lines as text rather than as the page learns of each line,
// its level and its message, from LineWritten once its HTML is appended.
class LogView {
public:
    virtual ~LogView() = default;
    virtual void AppendToPage(const std::string& html) = 0;
    virtual void LineWritten(LogLineLevel /*level*/, const std::string& /*message*/) {}
};
