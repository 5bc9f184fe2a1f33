#pragma once

#include <string>

#include "log/logview.h"

// The least a log view does: it keeps the page, as the command line's log
// file does, and nothing else (StringLogView also keeps every fragment for
// the tests that look at them).
class PageLogView final : public LogView {
public:
    void AppendToPage(const std::string& html) override { page += html; }

    std::string page;
};
