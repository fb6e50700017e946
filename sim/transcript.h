// The readable record of a simulator run: titled sections of lines. With an echo stream set,
// each line is written as soon as it is added, so a run that stops early still shows its way there.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace sim {

class Transcript {
public:
    void echo_to(std::ostream* out) { echo_ = out; }
    void section(const std::string& title);
    void line(const std::string& text);
    void lines(const std::string& text, const std::string& indent = "  ");
    void print(std::ostream& out) const;
    // Every line of every section, for a reader that looks for one.
    std::vector<std::string> all_lines() const;

private:
    struct Section {
        std::string title;
        std::vector<std::string> lines;
    };
    std::vector<Section> sections_;
    std::ostream* echo_ = nullptr;
};

}  // namespace sim
