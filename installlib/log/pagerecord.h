#pragma once

#include <string>

#include "log/logview.h"

// A log view that keeps the whole page, to show or hand on once the run is
// over (the lines of a recovery, before there is a page to show them on).
class PageRecord final : public LogView {
public:
    void AppendToPage(const std::string& html) override { page += html; }

    std::string page;
};
