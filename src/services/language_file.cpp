/*
 * Reads a sectioned "key = text" file into a hash table that is searched by number.
 * LoadLanguageFile hands each piece it reads to ParseLine, which carries the open section from
 * line to line and stores every entry under the sum of its section's hash and its key's hash.
 * LanguageTexts probes linearly in a table whose size is a power of two and which is at least half
 * empty; the masks and the endless loops depend on both. Hashes are taken of the exact bytes, so a
 * lookup must use the file's own letter case.
 */
#include "services/language_file.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "bindings/log.h"
#include "support/whitespace.h"

namespace {

// One read: at most 511 characters, so a longer line is taken as several.
constexpr int kLineBuffer = 512;

// "^1", "^3" and "^4" become the chat colour bytes 0x01, 0x03 and 0x04; nothing else is an escape.
Text ReplaceColorCodes(const char* begin, const char* end) {
    Text value;
    for (const char* c = begin; c < end; ++c) {
        // The bounds check keeps a caret at the very end as plain text. "^1Hi^2" becomes the byte
        // 0x01 followed by "Hi^2".
        if (c[0] == '^' && c + 1 < end && (c[1] == '1' || c[1] == '3' || c[1] == '4')) {
            value.append(static_cast<char>(c[1] - '0'));
            ++c;
        } else {
            value.append(*c);
        }
    }
    return value;
}

// Lives for the whole file; entries before the first header are dropped because no section is open
// yet.
struct Section {
    bool open = false;
    uint32_t hash = 0;
};

void ParseLine(const char* line, Section& section, LanguageDictionary& dictionary) {
    const char* begin = line;
    const char* end = line + std::strlen(line);
    TrimWhitespace(begin, end);
    const auto length = static_cast<std::size_t>(end - begin);
    // The shortest entry kept is like "a=b": "a=" is too short and is skipped, while "ab=" is
    // stored with an empty text. This check also guarantees that begin[0] can be read.
    if (length < 3 || begin[0] == '#' || begin[0] == '/' || begin[0] == ';') {
        return;
    }
    // Only a two-character code makes a header. "[eng]" is passed over like any line without an
    // equals sign, and the previous section stays open.
    if (length == 4 && begin[0] == '[' && begin[3] == ']') {
        dictionary.languages.push_back(LanguageCode{{begin[1], begin[2]}});
        section.open = true;
        section.hash = LanguageHash(begin + 1, 2);
        return;
    }
    if (!section.open) {
        return;
    }
    // The first equals sign divides the line, so "k=a=b" gives the key "k" and the text "a=b".
    const char* equals = static_cast<const char*>(std::memchr(begin, '=', length));
    if (equals == nullptr) {
        return;
    }
    const char* key_begin = begin;
    const char* key_end = equals;
    TrimWhitespace(key_begin, key_end);
    if (key_begin == key_end) {
        return;
    }
    const char* value_begin = equals + 1;
    const char* value_end = end;
    TrimWhitespace(value_begin, value_end);
    const uint32_t key_hash = LanguageHash(key_begin, static_cast<std::size_t>(key_end - key_begin));
    dictionary.texts.store(EntryNumber(section.hash, key_hash), ReplaceColorCodes(value_begin, value_end));
}

}  // namespace

uint32_t LanguageHash(const char* bytes, std::size_t length) {
    uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < length; ++i) {
        // The cast keeps bytes above 0x7F from being sign-extended, which would flip the upper
        // bits of the hash. The multiplication wraps modulo 2^32 by design.
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= 16777619u;
    }
    return hash;
}

void LanguageTexts::clear() {
    slots_.clear();
    count_ = 0;
}

void LanguageTexts::store(uint32_t number, Text text) {
    // Checked before the slot is sought, so a free slot always exists. With 16 slots the ninth
    // entry gives 18 > 16 and doubles the table; the very first store allocates it.
    if ((count_ + 1) * 2 > slots_.size()) {
        grow();
    }
    const std::size_t mask = slots_.size() - 1;
    // The search wraps around: with 16 slots, number 31 starts at slot 15 and goes on at slot 0.
    for (std::size_t i = number & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (!slot.used) {
            slot.used = true;
            slot.number = number;
            slot.text = std::move(text);
            ++count_;
            return;
        }
        if (slot.number == number) {
            slot.text = std::move(text);
            return;
        }
    }
}

const Text* LanguageTexts::find(uint32_t number) const {
    // Without slots the mask would wrap to the largest size_t and the index would point at
    // nothing.
    if (slots_.empty()) {
        return nullptr;
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = number & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        // A free slot proves the number absent, since entries are never removed singly and so
        // leave no gaps in a probe run.
        if (!slot.used) {
            return nullptr;
        }
        if (slot.number == number) {
            return &slot.text;
        }
    }
}

void LanguageTexts::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_ = std::vector<Slot>(old.empty() ? 16 : old.size() * 2);
    // The entries are stored again because their slots depend on the mask, and store counts each
    // one anew. The doubled table has room for them all, so store does not call back into grow
    // here.
    count_ = 0;
    for (Slot& slot : old) {
        if (slot.used) {
            store(slot.number, std::move(slot.text));
        }
    }
}

bool LanguageDictionary::has_language(const char* code, std::size_t length) const {
    // Checked first so that a shorter code is not read past its end.
    if (length != 2) {
        return false;
    }
    for (const LanguageCode& listed : languages) {
        if (listed.code[0] == code[0] && listed.code[1] == code[1]) {
            return true;
        }
    }
    return false;
}

LanguageDictionary LoadLanguageFile(const char* path) {
    LanguageDictionary dictionary;
    dictionary.path.assign(path);
    if (std::FILE* file = path != nullptr ? std::fopen(path, "r") : nullptr) {
        char line[kLineBuffer];
        Section section;
        bool first = true;
        while (std::fgets(line, sizeof(line), file) != nullptr) {
            const char* start = line;
            // A byte-order mark would hide the first section header.
            if (first && std::strncmp(line, "\xEF\xBB\xBF", 3) == 0) {
                start += 3;
            }
            first = false;
            ParseLine(start, section, dictionary);
        }
        std::fclose(file);
    }
    // One warning covers both a file that did not open and one without entries; in the second case
    // languages may still list the headers found.
    if (dictionary.texts.empty()) {
        LogWarning("Failed to parse localization file. Filepath: \"%s\"\n", dictionary.path.c_str());
    }
    return dictionary;
}
