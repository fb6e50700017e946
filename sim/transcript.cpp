/*
 * Collects lines under titled sections and can copy them to a stream as they arrive. Each text
 * ends up in line, which opens an untitled section when none exists, so back() is valid there.
 * Both print and all_lines read the stored sections, with or without an echo.
 */
#include "transcript.h"

namespace sim {

void Transcript::section(const std::string& title) {
    if (echo_) {
        if (!sections_.empty()) *echo_ << '\n';
        if (!title.empty()) *echo_ << "== " << title << " ==\n";
        echo_->flush();
    }
    sections_.push_back({title, {}});
}

void Transcript::line(const std::string& text) {
    if (sections_.empty()) section("");
    sections_.back().lines.push_back(text);
    if (echo_) *echo_ << text << std::endl;
}

void Transcript::lines(const std::string& text, const std::string& indent) {
    std::size_t start = 0;
    // A final newline adds no extra line and empty text adds none, but a blank line in the middle
    // is kept as the indent alone.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string one = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        line(indent + one);
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

void Transcript::print(std::ostream& out) const {
    for (const auto& s : sections_) {
        if (!s.title.empty()) out << "== " << s.title << " ==\n";
        for (const auto& l : s.lines)
            out << l << '\n';
        out << '\n';
    }
}

std::vector<std::string> Transcript::all_lines() const {
    std::vector<std::string> all;
    for (const auto& s : sections_)
        all.insert(all.end(), s.lines.begin(), s.lines.end());
    return all;
}

}  // namespace sim
