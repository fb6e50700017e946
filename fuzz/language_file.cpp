// The language-file (dictionary) parser on the bytes of a file. Besides not crashing, every entry
// the documented format defines is found with its text (colour codes replaced), the sections are
// listed in order, and no text keeps a colour code.
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "services/language_file.h"

namespace {

std::string Path;

bool Space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string Trimmed(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && Space(text[begin]))
        ++begin;
    while (end > begin && Space(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string Colored(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '^' && i + 1 < value.size() &&
            (value[i + 1] == '1' || value[i + 1] == '3' || value[i + 1] == '4')) {
            out += static_cast<char>(value[i + 1] - '0');
            ++i;
        } else {
            out += value[i];
        }
    }
    return out;
}

struct Expected {
    std::vector<std::string> codes;
    std::map<uint32_t, std::string> texts;  // by entry number, the last one written
};

// The format as the file's own header describes it, on lines read 511 bytes at most at a time.
Expected Reference(const std::string& file) {
    Expected expected;
    bool open = false;
    uint32_t section = 0;
    std::size_t at = 0;
    bool first = true;
    while (at < file.size()) {
        std::size_t end = file.find('\n', at);
        end = end == std::string::npos ? file.size() : end + 1;
        if (end - at > 511) end = at + 511;
        std::string line = file.substr(at, end - at);
        at = end;
        if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        first = false;
        line = Trimmed(line);
        if (line.size() < 3 || line[0] == '#' || line[0] == '/' || line[0] == ';') continue;
        if (line.size() == 4 && line[0] == '[' && line[3] == ']') {
            expected.codes.push_back(line.substr(1, 2));
            open = true;
            section = LanguageHash(line.data() + 1, 2);
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!open || equals == std::string::npos) continue;
        const std::string key = Trimmed(line.substr(0, equals));
        if (key.empty()) continue;
        const std::string value = Trimmed(line.substr(equals + 1));
        expected.texts[EntryNumber(section, LanguageHash(key.data(), key.size()))] = Colored(value);
    }
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // In memory where the system offers it: a file is written and read for every input.
    char name[] = "/dev/shm/vantorel_fuzz_lang_XXXXXX";
    char fallback[] = "/tmp/vantorel_fuzz_lang_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) {
        fd = mkstemp(fallback);
        std::memcpy(name, fallback, sizeof fallback);
    }
    if (fd < 0) std::abort();
    close(fd);
    Path = name;
    std::atexit([] { unlink(Path.c_str()); });
    // The loader's warnings about empty files would drown libFuzzer's own lines.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(Path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
    const LanguageDictionary dictionary = LoadLanguageFile(Path.c_str());

    for (std::size_t i = 0; i < dictionary.languages.size(); ++i) {
        FUZZ_CHECK(dictionary.has_language(dictionary.languages[i].code, 2));
    }
    const std::string contents(reinterpret_cast<const char*>(data), size);
    // A zero byte ends a line early for the loader (it reads C strings); the reference does not.
    if (contents.find('\0') != std::string::npos) return 0;
    const Expected expected = Reference(contents);
    FUZZ_CHECK(dictionary.languages.size() == expected.codes.size());
    for (std::size_t i = 0; i < expected.codes.size(); ++i) {
        FUZZ_CHECK(std::memcmp(dictionary.languages[i].code, expected.codes[i].data(), 2) == 0);
    }
    FUZZ_CHECK(dictionary.texts.size() == expected.texts.size());
    for (const auto& [number, text] : expected.texts) {
        const Text* found = dictionary.texts.find(number);
        FUZZ_CHECK(found != nullptr);
        FUZZ_CHECK(std::string(found->c_str(), found->size()) == text);
    }
    return 0;
}
