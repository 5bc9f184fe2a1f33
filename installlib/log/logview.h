#pragma once

#include <string>

// Where the installation log goes. The log needs one thing of its view:
// append a piece of HTML (UTF-8) to the end of the displayed page.
class LogView {
public:
    virtual ~LogView() = default;
    virtual void AppendToPage(const std::string& html) = 0;
};
