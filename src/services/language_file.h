// Language files in the AMX Mod X dictionary format, and the dictionary a tool keeps of one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/text.h"

// 32-bit FNV-1a over the bytes; loading and translating both use it.
uint32_t LanguageHash(const char* bytes, std::size_t length);

inline uint32_t EntryNumber(uint32_t code_hash, uint32_t key_hash) {
    return code_hash + key_hash;
}

// Entry number to text, by open addressing; only the numbers are kept, not the codes and keys.
class LanguageTexts {
public:
    void clear();
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    // Replaces an earlier text with the same number.
    void store(uint32_t number, Text text);
    const Text* find(uint32_t number) const;

private:
    struct Slot {
        uint32_t number = 0;
        bool used = false;
        Text text;
    };
    void grow();

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

struct LanguageCode {
    char code[2];
};

struct LanguageDictionary {
    Text path;
    Text not_found_text{"ML_NOTFOUND"};
    // In the order of the section headers; a code with two headers is listed twice.
    std::vector<LanguageCode> languages;
    LanguageTexts texts;

    bool has_language(const char* code, std::size_t length) const;
};

// Reads the file at path into a fresh dictionary; a file that cannot be read or holds no entry
// is reported with a warning on standard output and gives an empty one.
LanguageDictionary LoadLanguageFile(const char* path);
