#pragma once

#include <string>
#include <vector>

#include "log/logview.h"

// A log view that keeps the page source as a string and remembers every
// fragment, in order.
class StringLogView final : public LogView {
public:
    void AppendToPage(const std::string& html) override
    {
        page += html;
        fragments.push_back(html);
    }

    std::string page;
    std::vector<std::string> fragments;
};
