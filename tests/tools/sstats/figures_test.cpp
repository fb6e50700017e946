// The statistics line's figures that do not depend on the running process: byte sizes, the frame
// counter, the CPU share arithmetic and the readers of the process pseudo-files.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "platform/process_stats.h"
#include "tools/sstats/figures.h"
#if !defined(_WIN32)
#include "platform/linux/proc_files.h"
#include "unique_test_name.h"
#endif

namespace {

// Pure arithmetic is checked from tables of input and expected result, each run through one
// parameterised test. FrameRateCounter is fed hand-made timestamps, so its windows have exact
// lengths and its state carries over from tick to tick. The pseudo-file readers take a path, which
// lets the ProcFiles fixture give them a temporary file with chosen contents instead of the real
// one. The readers return kibibytes, which pass through KibibytesToBytes and then AppendByteSize
// to become the text shown.
struct SizeCase {
    uint32_t bytes;
    const char* text;
};

// GoogleTest finds this overload by argument type and uses it to name the failing case.
void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.bytes << " bytes";
}

std::string ByteSize(uint32_t bytes) {
    Text text;
    AppendByteSize(text, bytes);
    return text.c_str();
}

class FormatByteSizeCases : public testing::TestWithParam<SizeCase> {};

TEST_P(FormatByteSizeCases, ShowsTwoDecimalsAndTheUnit) {
    EXPECT_EQ(ByteSize(GetParam().bytes), GetParam().text);
}

// AppendByteSize must add to the text and not replace it, since a line is built up item by item.
TEST(FormatByteSize, GoesOntoTheEndOfTheText) {
    Text text(" | Phys. Memory: ");
    AppendByteSize(text, 1536);
    EXPECT_STREQ(text.c_str(), " | Phys. Memory: 1.50 KiB");
}

// The values sit on both sides of each unit boundary. Exactly 1024 is still shown in bytes, while
// 1048576 and 1073741824 already take the larger unit. Rounding comes after the unit is chosen:
// 1048575 / 1024 is 1023.999, shown as 1024.00 KiB. The last value is the largest a uint32_t
// holds.
INSTANTIATE_TEST_SUITE_P(Sizes, FormatByteSizeCases,
                         testing::Values(SizeCase{0, "0.00 B"}, SizeCase{512, "512.00 B"}, SizeCase{1023, "1023.00 B"},
                                         SizeCase{1024, "1024.00 B"}, SizeCase{1025, "1.00 KiB"},
                                         SizeCase{1536, "1.50 KiB"}, SizeCase{1048575, "1024.00 KiB"},
                                         SizeCase{1048576, "1.00 MiB"}, SizeCase{2097152, "2.00 MiB"},
                                         SizeCase{1073741823, "1024.00 MiB"}, SizeCase{1073741824, "1.00 GiB"},
                                         SizeCase{1610612736, "1.50 GiB"}, SizeCase{4294967295u, "4.00 GiB"}));

TEST(FrameRateCounter, CountsTheFramesOfTheLastWindowOfAtLeastOneSecond) {
    FrameRateCounter counter;
    // The 30 ticks end at about 0.48 s, inside the first window, so the rate stays at its initial
    // 0.
    for (int i = 0; i < 30; ++i) {
        counter.tick(static_cast<float>(i) * 0.5f / 30.0f);
        EXPECT_EQ(counter.frames_per_second, 0u) << "tick " << i;
    }
    // This tick closes the window and counts in it: 30 + 1 frames over 1.0 s give 31. The count
    // then restarts at 0 and the window starts at 1.0.
    counter.tick(1.0f);
    EXPECT_EQ(counter.frames_per_second, 31u);
    EXPECT_EQ(counter.frames, 0u);
    EXPECT_EQ(counter.last_measurement, 1.0f);
}

TEST(FrameRateCounter, TicksWithinASecondOfTheLastMeasurementKeepTheShownRate) {
    FrameRateCounter counter;
    counter.tick(1.0f);
    ASSERT_EQ(counter.frames_per_second, 1u);
    // The last of these ticks comes at 1.99, just short of a full second after the measurement at
    // 1.0, so frames are counted but no new rate is shown.
    for (int i = 1; i <= 99; ++i) {
        counter.tick(1.0f + static_cast<float>(i) * 0.01f);
        EXPECT_EQ(counter.frames_per_second, 1u) << "tick " << i;
    }
    EXPECT_EQ(counter.frames, 99u);
}

TEST(FrameRateCounter, ScalesALongerWindowToOneSecondRoundingHalfAway) {
    FrameRateCounter counter;
    for (int i = 1; i <= 4; ++i) {
        counter.tick(0.25f * static_cast<float>(i) * 0.5f);
    }
    // Five frames over two seconds: 2.5 frames per second, shown as 3.
    counter.tick(2.0f);
    EXPECT_EQ(counter.frames_per_second, 3u);
    // These 44 ticks stay below 3.0. With the tick at 3.5 that makes 45 frames over 1.5 s, or 30 a
    // second.
    for (int i = 1; i < 45; ++i) {
        counter.tick(2.0f + static_cast<float>(i) / 45.0f);
    }
    counter.tick(3.5f);
    EXPECT_EQ(counter.frames_per_second, 30u);
}

struct ShareCase {
    double busy;
    double elapsed;
    uint32_t processors;
    double percent;
};

void PrintTo(const ShareCase& c, std::ostream* out) {
    *out << c.busy << " busy over " << c.elapsed << " on " << c.processors;
}

class CpuShareCases : public testing::TestWithParam<ShareCase> {};

// The percentage is 100 x busy / elapsed / processors: 100 busy over 100 on 4 processors is 25.
// Both times must be in the same unit, which cancels out.
TEST_P(CpuShareCases, SpreadsBusyTimeOverElapsedTimeAndProcessors) {
    const ShareCase& c = GetParam();
    EXPECT_DOUBLE_EQ(platform::CpuSharePercent(c.busy, c.elapsed, c.processors), c.percent);
}

INSTANTIATE_TEST_SUITE_P(Shares, CpuShareCases,
                         testing::Values(ShareCase{100, 100, 1, 100.0}, ShareCase{100, 100, 4, 25.0},
                                         ShareCase{50, 200, 1, 25.0}, ShareCase{0, 100, 2, 0.0},
                                         // No elapsed time: -1 on both systems.
                                         ShareCase{10, 0, 1, -1.0}, ShareCase{0, 0, 4, -1.0},
                                         // A processor list naming no processor counts as one.
                                         ShareCase{100, 100, 0, 100.0}));

#if !defined(_WIN32)

using support::UniqueTestName;

class ProcFiles : public testing::Test {
protected:
    // The unique name keeps tests that run at the same time from overwriting each other's file.
    ProcFiles() { path_ = (std::filesystem::temp_directory_path() / ("vantorel_proc_" + UniqueTestName())).string(); }
    ~ProcFiles() override { std::filesystem::remove(path_); }

    // Replaces the file's contents. The temporary stream closes at the end of its statement, so
    // the text is on disk before a reader opens the path. The pointer belongs to path_ and lives
    // as long as the fixture.
    const char* write(const std::string& contents) {
        std::ofstream(path_, std::ios::binary) << contents;
        return path_.c_str();
    }

    std::string path_;
};

// VmRSSx must not match the key "VmRSS:", and the second VmRSS line must not win over the first.
// Tabs and blanks are mixed before the number.
const char* const kStatus =
    "Name:\tsrcds\nVmPeak:\t  999 kB\nVmSize:\t  123456 kB\nVmRSSx:\t7 kB\nVmRSS:\t \t  2048 kB\nVmRSS:\t1 kB\n";

TEST_F(ProcFiles, TakesTheNumberOfTheFirstLineBeginningWithTheKey) {
    const char* path = write(kStatus);
    EXPECT_EQ(platform::ReadStatusField(path, "VmSize:"), 123456);
    EXPECT_EQ(platform::ReadStatusField(path, "VmRSS:"), 2048);
    EXPECT_EQ(ByteSize(platform::KibibytesToBytes(platform::ReadStatusField(path, "VmRSS:"))), "2.00 MiB");
}

// Zero stands for every failure here, so a caller cannot tell a missing file from a missing value.
TEST_F(ProcFiles, AMissingKeyFileOrNumberReadsZero) {
    EXPECT_EQ(platform::ReadStatusField(write(kStatus), "VmSwap:"), 0);
    EXPECT_EQ(platform::ReadStatusField(write("VmRSS:\t   kB\n"), "VmRSS:"), 0);
    EXPECT_EQ(platform::ReadStatusField(write("VmRSS:\t  \n"), "VmRSS:"), 0);
    EXPECT_EQ(platform::ReadStatusField((path_ + ".missing").c_str(), "VmRSS:"), 0);
}

// 2097152 KiB is 2^31 bytes, one more than a signed 32-bit integer holds. 4194303 KiB is the
// largest whole count whose bytes still fit in 32 bits.
TEST(ProcSizes, KibibytesShiftToBytesWithoutOverflowingAtTwoGibibytes) {
    EXPECT_EQ(platform::KibibytesToBytes(2048), 2097152u);
    EXPECT_EQ(platform::KibibytesToBytes(2097152), 2147483648u);
    EXPECT_EQ(platform::KibibytesToBytes(4194303), 4294966272u);
}

// A file without processor lines gives 0, which CpuSharePercent treats as one processor; a file
// that cannot be opened gives 1 directly.
TEST_F(ProcFiles, CountsTheProcessorLines) {
    EXPECT_EQ(platform::CountProcessors(write("processor\t: 0\nmodel\t: x\nprocessor\t: 1\n\nprocessor\t: 2\n")), 3);
    EXPECT_EQ(platform::CountProcessors(write("model\t: x\n")), 0);
    EXPECT_EQ(platform::CountProcessors((path_ + ".missing").c_str()), 1);
}

#endif

}  // namespace
