// The language-file format, read by the module's own loader from files a test writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include "services/language_file.h"
#include "unique_test_name.h"

namespace {

using support::UniqueTestName;

namespace fs = std::filesystem;

// Gives each test a temporary directory of its own, writes language files into it, runs the loader
// on them and offers the dictionary's contents in a form that is easy to compare.
class LanguageFile : public testing::Test {
protected:
    LanguageFile() {
        // The test's unique name keeps tests that run at the same time from writing into or
        // deleting each other's directory.
        directory_ = fs::temp_directory_path() / ("vantorel_lang_" + UniqueTestName());
        fs::create_directories(directory_);
    }
    ~LanguageFile() override { fs::remove_all(directory_); }

    std::string write(const std::string& contents) {
        // The counter gives every file of a test its own name, so a second write does not replace
        // the first.
        const fs::path path = directory_ / ("file" + std::to_string(files_++) + ".txt");
        // Binary mode keeps carriage returns and line ends exactly as the test wrote them. The
        // stream is a temporary, closed at the end of this statement, so the contents are on disk
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << contents;
        return path.string();
    }

    // Loads the file, keeping what the loader printed.
    LanguageDictionary load(const std::string& path) {
        // Only one capture may be active at a time, so it spans just the loader's call.
        testing::internal::CaptureStdout();
        LanguageDictionary dictionary = LoadLanguageFile(path.c_str());
        output_ = testing::internal::GetCapturedStdout();
        return dictionary;
    }

    LanguageDictionary load_text(const std::string& contents) { return load(write(contents)); }

    static std::optional<std::string> lookup(const LanguageDictionary& dictionary, const std::string& code,
                                             const std::string& key) {
        // Entries are found by one number made from the hashes of the language code and the key.
        // The lookup must hash exactly the characters the loader hashed, so trimming or case
        // differences count as another key.
        const Text* text = dictionary.texts.find(
            EntryNumber(LanguageHash(code.data(), code.size()), LanguageHash(key.data(), key.size())));
        // A missing entry gives no value, which differs from an entry with empty text: "KEY="
        // gives "".
        if (text == nullptr) {
            return std::nullopt;
        }
        return std::string(text->c_str(), text->size());
    }

    static std::string codes(const LanguageDictionary& dictionary) {
        std::string all;
        // Lists the codes in the order of the file, repeats included. Exactly two characters are
        // taken from each, so no terminator is needed.
        for (const LanguageCode& code : dictionary.languages) {
            all += std::string(code.code, 2) + " ";
        }
        return all;
    }

    // The complete output, blank lines included. Tests compare it as a whole, so one more or one
    // less printed character fails.
    static std::string warning(const std::string& path) {
        return "\n[VANTOREL] WARNING! Failed to parse localization file. Filepath: \"" + path + "\"\n\n";
    }

    // Holds the output of the latest load alone; each load replaces it.
    std::string output_;

private:
    fs::path directory_;
    int files_ = 0;
};

TEST_F(LanguageFile, ReplacesTheThreeColourCodesAndNothingElse) {
    // ^1, ^3 and ^4 become the bytes 1, 3 and 4, while ^2 and ^5 stay as text. In "^^1x" the first
    // caret stays and the second forms the code. The backslash and n remain two characters, not a
    // line break.
    const LanguageDictionary dictionary = load_text("[en]\nHELLO = Hi ^4there^1!\nTEAM = ^3red^2 and \\n ^^1x^5\n");
    EXPECT_EQ(lookup(dictionary, "en", "HELLO"), "Hi \x04there\x01!");
    EXPECT_EQ(lookup(dictionary, "en", "TEAM"), "\x03red^2 and \\n ^\x01x^5");
    EXPECT_EQ(output_, "");
}

// One line placed inside a section, and what is found under key afterwards. For an ignored line,
// key is what a reader without the rule would have stored: "# K" for the comment "  # K = v".
struct LineCase {
    const char* name;
    std::string line;
    std::string key;
    std::optional<std::string> value;  // none: the line stores nothing under the key
};

// The name alone is printed, as the lines hold tabs and bytes that may not be printable.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

// The base fixture is already a GoogleTest test class, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class LanguageFileLines : public LanguageFile, public testing::WithParamInterface<LineCase> {};

TEST_P(LanguageFileLines, StoresAnEntryOnlyForKeyEqualsValueLines) {
    const LineCase& c = GetParam();
    // A second entry keeps the file from being empty, so no case depends on the warning.
    const LanguageDictionary dictionary = load_text("[en]\nOTHER = o\n" + c.line + "\n");
    EXPECT_EQ(lookup(dictionary, "en", c.key), c.value);
    // The ordinary entry before the line must survive whatever the line holds.
    EXPECT_EQ(lookup(dictionary, "en", "OTHER"), "o");
}

// "A=" is too short at two characters, while "A=B" and "KEY=" are stored, the latter with an empty
// value. Only the first equals sign splits, so "K = a = b" gives "a = b". The bytes 0x85 and 0xA0
// are white space in some character sets and must not be trimmed here.
INSTANTIATE_TEST_SUITE_P(
    Lines, LanguageFileLines,
    testing::Values(LineCase{"Entry", "KEY = value", "KEY", "value"},
                    LineCase{"TrimmedOnBothSides", " \t KEY \t=\t  two words \t ", "KEY", "two words"},
                    LineCase{"CarriageReturnIsWhiteSpace", "KEY = value\r", "KEY", "value"},
                    LineCase{"ThreeCharacters", "A=B", "A", "B"},
                    LineCase{"TwoCharactersIgnored", "A=", "A", std::nullopt},
                    LineCase{"EmptyValue", "KEY=", "KEY", ""}, LineCase{"EmptyKeyIgnored", "=text", "", std::nullopt},
                    LineCase{"InnerBlankInKey", "MY KEY = x", "MY KEY", "x"},
                    LineCase{"FirstEqualsSplits", "K = a = b", "K", "a = b"},
                    LineCase{"QuotesArePartOfTheValue", "K = \"q\"", "K", "\"q\""},
                    LineCase{"HashComment", "  # K = v", "# K", std::nullopt},
                    LineCase{"SlashComment", "// K = v", "// K", std::nullopt},
                    LineCase{"SemicolonComment", "; K = v", "; K", std::nullopt},
                    LineCase{"NoEqualsIgnored", "KEYVALUE", "KEYVALUE", std::nullopt},
                    LineCase{"KeysAreCaseSensitive", "key = v", "KEY", std::nullopt},
                    // Bytes of 0x80 and above are no white space and stay in keys and values.
                    LineCase{"HighBytesKept", "\xC3\xA9 = \xA0\xC3\xA9t\xC3\xA9\xA0", "\xC3\xA9",
                             "\xA0\xC3\xA9t\xC3\xA9\xA0"},
                    LineCase{"HighByteBeforeKey", "\x85K = v", "\x85K", "v"}),
    [](const testing::TestParamInfo<LineCase>& case_info) { return std::string(case_info.param.name); });

TEST_F(LanguageFile, EntriesBeforeTheFirstSectionAreIgnored) {
    const LanguageDictionary dictionary = load_text("HELLO=World\n[en]\nBYE = Bye\n");
    EXPECT_EQ(lookup(dictionary, "en", "HELLO"), std::nullopt);
    EXPECT_EQ(lookup(dictionary, "en", "BYE"), "Bye");
}

TEST_F(LanguageFile, OnlyFourCharacterBracketsOpenASection) {
    // "[eng]" is too long and "[x]" too short, so A stays in en and C in de. "[de] " counts
    // because its trailing blank is trimmed before the length matters.
    const LanguageDictionary dictionary = load_text("[en]\n[eng]\nA = 1\n[de] \nB = 2\n[x]\nC = 3\n");
    EXPECT_EQ(codes(dictionary), "en de ");
    EXPECT_EQ(lookup(dictionary, "en", "A"), "1");
    EXPECT_EQ(lookup(dictionary, "de", "B"), "2");
    EXPECT_EQ(lookup(dictionary, "de", "C"), "3");
    EXPECT_EQ(lookup(dictionary, "en", "B"), std::nullopt);
}

TEST_F(LanguageFile, TheLaterValueOfAKeyWins) {
    // The second assignment replaces the text under the same number instead of adding an entry
    // that could never be reached.
    const LanguageDictionary dictionary = load_text("[en]\nK = first\nK = second\n");
    EXPECT_EQ(lookup(dictionary, "en", "K"), "second");
}

TEST_F(LanguageFile, RepeatedSectionsMergeAndAreListedTwice) {
    const LanguageDictionary dictionary = load_text("[en]\nA = 1\n[ru]\nB = 2\n[en]\nC = 3\n");
    // The list records each header as it comes, so code that walks it meets en twice. The texts go
    // by language code, which is why A and C are both found under en.
    EXPECT_EQ(codes(dictionary), "en ru en ");
    EXPECT_EQ(lookup(dictionary, "en", "A"), "1");
    EXPECT_EQ(lookup(dictionary, "en", "C"), "3");
    EXPECT_EQ(lookup(dictionary, "ru", "B"), "2");
}

TEST_F(LanguageFile, AByteOrderMarkKeepsTheFirstSection) {
    // With the three mark bytes still in front, the first line would not be a four-character
    // header, and K would be dropped as an entry before any section.
    const LanguageDictionary dictionary = load_text("\xEF\xBB\xBF[en]\nK = v\n");
    EXPECT_EQ(codes(dictionary), "en ");
    EXPECT_EQ(lookup(dictionary, "en", "K"), "v");
    EXPECT_EQ(output_, "");
}

TEST_F(LanguageFile, AByteOrderMarkCountsOnlyAtTheStart) {
    const LanguageDictionary dictionary = load_text("[en]\nA = 1\n\xEF\xBB\xBF[de]\nB = 2\n");
    // The marked header is no header, so B stays in the section before it.
    EXPECT_EQ(codes(dictionary), "en ");
    // B under en shows that the line with the mark was skipped without ending the section already
    // open.
    EXPECT_EQ(lookup(dictionary, "en", "B"), "2");
    EXPECT_EQ(lookup(dictionary, "de", "B"), std::nullopt);
}

TEST_F(LanguageFile, ALineOver511CharactersIsReadAsSeveral) {
    // The first read ends after 511 characters; the rest of the line is read as a line of its own.
    const std::string head = "K = ";
    // The head has 4 characters, so 507 are filled in to make 511. The text "L = y" follows
    // without a line break and still becomes an entry.
    const std::string filler(511 - head.size(), 'x');
    const LanguageDictionary dictionary = load_text("[en]\n" + head + filler + "L = y\n");
    EXPECT_EQ(lookup(dictionary, "en", "K"), filler);
    EXPECT_EQ(lookup(dictionary, "en", "L"), "y");
}

TEST_F(LanguageFile, AMissingFileIsReportedAndGivesAnEmptyDictionary) {
    // A real file is written only to get a path in an existing directory; with the suffix the path
    // names nothing.
    const std::string path = write("") + ".missing";
    const LanguageDictionary dictionary = load(path);
    EXPECT_TRUE(dictionary.texts.empty());
    EXPECT_TRUE(dictionary.languages.empty());
    // Even an empty dictionary carries its path and the text shown for missing entries, so its
    // users need no special case.
    EXPECT_EQ(std::string(dictionary.path.c_str()), path);
    EXPECT_EQ(std::string(dictionary.not_found_text.c_str()), "ML_NOTFOUND");
    EXPECT_EQ(output_, warning(path));
}

TEST_F(LanguageFile, AFileWithoutEntriesIsReportedLikeAMissingOne) {
    // Every line is ignored for a different reason: before a section, a comment, no equals sign,
    // an empty key. The two headers are still listed, so the warning depends on the entries and
    // not on the languages.
    const std::string path = write("HELLO=before\n# only a comment\n[en]\n[de]\nno equals here\n=empty key\n");
    const LanguageDictionary dictionary = load(path);
    EXPECT_TRUE(dictionary.texts.empty());
    EXPECT_EQ(codes(dictionary), "en de ");
    EXPECT_EQ(output_, warning(path));
}

TEST_F(LanguageFile, ManyEntriesAllStayReachable) {
    std::string contents = "[en]\n";
    for (int i = 0; i < 300; ++i) {
        contents += "KEY_" + std::to_string(i) + " = value " + std::to_string(i) + "\n";
    }
    const LanguageDictionary dictionary = load_text(contents);
    // The exact count also shows that no two of the 300 keys share a number, since the later one
    // would have replaced the earlier.
    EXPECT_EQ(dictionary.texts.size(), 300u);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(lookup(dictionary, "en", "KEY_" + std::to_string(i)), "value " + std::to_string(i));
    }
}

}  // namespace
