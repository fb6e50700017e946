#include "transcript.h"

namespace sim {

void Transcript::section(const std::string& title) { sections_.push_back({title, {}}); }

void Transcript::line(const std::string& text) {
    if (sections_.empty()) section("");
    sections_.back().lines.push_back(text);
}

void Transcript::lines(const std::string& text, const std::string& indent) {
    std::size_t start = 0;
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
        for (const auto& l : s.lines) out << l << '\n';
        out << '\n';
    }
}

}  // namespace sim
