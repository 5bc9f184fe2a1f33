#pragma once

#include <string>
#include <vector>

#include "log/logview.h"

// The installation log as text on standard output: one line for each line
// of the log, its message as it stands, in its level's colour when wanted.
// It also keeps the messages of the Error lines, to tell afterwards why a
// run failed.
class TextLogView final : public LogView {
public:
    explicit TextLogView(bool colours);

    void AppendToPage(const std::string&) override {}
    void LineWritten(LogLineLevel level, const std::string& message) override;

    const std::vector<std::string>& Errors() const { return errors; }

private:
    bool colours;
    std::vector<std::string> errors;
};

// A log view that hands every fragment and line to two others, in order.
class SplitLogView final : public LogView {
public:
    SplitLogView(LogView& first, LogView& second) : first(first), second(second) {}

    void AppendToPage(const std::string& html) override
    {
        first.AppendToPage(html);
        second.AppendToPage(html);
    }
    void LineWritten(LogLineLevel level, const std::string& message) override
    {
        first.LineWritten(level, message);
        second.LineWritten(level, message);
    }

private:
    LogView& first;
    LogView& second;
};
