// The readable record of a simulator run: titled sections of lines.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace sim {

class Transcript {
public:
    void section(const std::string& title);
    void line(const std::string& text);
    void lines(const std::string& text, const std::string& indent = "  ");
    void print(std::ostream& out) const;

private:
    struct Section {
        std::string title;
        std::vector<std::string> lines;
    };
    std::vector<Section> sections_;
};

}  // namespace sim
