/*
 * Encodes and decodes the game's network data: bytes and packed bits, the scrambling of packets,
 * the checksum of moves, and records sent as differences. Reading past the end yields zeros and
 * sets overflowed_ instead of throwing, so a caller can decode first and check afterwards.
 * ReadDeltaDescription() uses ReadDelta() with a fixed description to learn the fields of a record
 * type; the result then drives ReadDelta() and WriteDelta() for records of that type. Both ends
 * must use the same description, since the data names no fields.
 */
#include "client/protocol.h"

#include <cmath>
#include <cstring>

namespace hlclient {

int Reader::byte() {
    if (byte_ >= size_) {
        overflowed_ = true;
        return 0;
    }
    return data_[byte_++];
}

int Reader::signed_char() {
    return static_cast<std::int8_t>(byte());
}

int Reader::short16() {
    return static_cast<std::int16_t>(word());
}

int Reader::word() {
    // Read in a statement of its own, because C++ doesn't fix the order in which the operands of |
    // are evaluated.
    const int low = byte();
    return low | (byte() << 8);
}

std::int32_t Reader::long32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(byte()) << (8 * i);
    return static_cast<std::int32_t>(value);
}

float Reader::float32() {
    const std::int32_t raw = long32();
    float value = 0;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

// Text that runs to the end of the data without a zero byte is returned as far as it goes, with
// the overflow flag set.
std::string Reader::string() {
    std::string text;
    while (byte_ < size_ && data_[byte_] != 0)
        text += static_cast<char>(data_[byte_++]);
    if (byte_ >= size_) {
        overflowed_ = true;
        return text;
    }
    ++byte_;
    return text;
}

// Asking for more than is left gives a shorter result and sets the flag, so the size alone may
// differ from count.
Bytes Reader::bytes(std::size_t count) {
    if (count > left()) {
        overflowed_ = true;
        count = left();
    }
    Bytes out(data_ + byte_, data_ + byte_ + count);
    byte_ += count;
    return out;
}

void Reader::skip(std::size_t count) {
    if (count > left()) {
        overflowed_ = true;
        byte_ = size_;
        return;
    }
    byte_ += count;
}

void Reader::start_bits() {
    in_bits_ = true;
    bit_ = 0;
}

// A bit section takes at least one byte and ends at the byte after its last bit.
void Reader::end_bits() {
    if (!in_bits_) return;
    in_bits_ = false;
    // take_bit() has already moved on after a full byte, so 8 bits read add nothing here, while 11
    // bits read leave bit_ at 3 and add one. A section from which nothing was read adds one as
    // well.
    byte_ += bit_ == 0 ? (bits_read_any_ ? 0 : 1) : 1;
    bit_ = 0;
    bits_read_any_ = false;
}

// Bits are taken from the lowest of each byte upwards, as Writer::bits() stores them.
bool Reader::take_bit() {
    if (byte_ >= size_) {
        overflowed_ = true;
        return false;
    }
    const bool value = (data_[byte_] >> bit_) & 1;
    bits_read_any_ = true;
    if (++bit_ == 8) {
        bit_ = 0;
        ++byte_;
    }
    return value;
}

std::uint32_t Reader::bits(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value |= static_cast<std::uint32_t>(take_bit()) << i;
    return value;
}

// Sign and magnitude, not two's complement: the sign bit comes first, then count - 1 bits of
// magnitude. With count 8, a set bit followed by 5 is -5.
int Reader::signed_bits(int count) {
    const bool negative = take_bit();
    const int magnitude = static_cast<int>(bits(count - 1));
    return negative ? -magnitude : magnitude;
}

// Restores the overflow flag along with the position, so looking beyond the end leaves no trace.
std::uint32_t Reader::peek_bits(int count) {
    const std::size_t byte = byte_;
    const int bit = bit_;
    const bool any = bits_read_any_;
    const bool overflowed = overflowed_;
    const std::uint32_t value = bits(count);
    byte_ = byte;
    bit_ = bit;
    bits_read_any_ = any;
    overflowed_ = overflowed;
    return value;
}

std::string Reader::bit_string() {
    std::string text;
    for (;;) {
        const char c = static_cast<char>(bits(8));
        // The overflow test also drops a last character that was cut off partway.
        if (c == 0 || overflowed_) break;
        text += c;
    }
    return text;
}

// Two flags tell which parts follow, and zero takes just these two bits. Otherwise come a sign, 12
// bits of whole units and 3 bits of eighths, where flagged: negative, 5 and 3 give -5.375.
float Reader::bit_coord() {
    const bool has_int = take_bit();
    const bool has_fraction = take_bit();
    if (!has_int && !has_fraction) return 0.0f;
    const bool negative = take_bit();
    const int whole = has_int ? static_cast<int>(bits(12)) : 0;
    const int fraction = has_fraction ? static_cast<int>(bits(3)) : 0;
    const float value = static_cast<float>(whole) + static_cast<float>(fraction) / 8.0f;
    return negative ? -value : value;
}

void Writer::long32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        byte(static_cast<int>((value >> (8 * i)) & 0xFF));
}

void Writer::string(const std::string& text) {
    for (char c : text)
        byte(static_cast<unsigned char>(c));
    byte(0);
}

void Writer::bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
        // bit_ is 0 at the start of a new byte, which has to exist before its bits can be set.
        if (bit_ == 0) data_.push_back(0);
        if ((value >> i) & 1) data_.back() = static_cast<std::uint8_t>(data_.back() | (1u << bit_));
        bit_ = (bit_ + 1) & 7;
    }
}

void Writer::signed_bits(int value, int count) {
    // Values that don't fit are clamped instead of wrapped: with count 8 the limit is 127, so 300
    // becomes 127. The clamp also makes the negation below valid for the smallest int.
    const int limit = count < 32 ? (1 << (count - 1)) - 1 : 0x7FFFFFFF;
    if (value > limit) value = limit;
    if (value < -limit) value = -limit;
    bits(value < 0 ? 1u : 0u, 1);
    bits(static_cast<std::uint32_t>(value < 0 ? -value : value), count - 1);
}

namespace {

// The row is chosen by the numeric value of MungeTable, so the order of the rows must match that
// enum.
constexpr std::uint8_t kMungeTables[3][16] = {
    {0x7A, 0x64, 0x05, 0xF1, 0x1B, 0x9B, 0xA0, 0xB5, 0xCA, 0xED, 0x61, 0x0D, 0x4A, 0xDF, 0x8E, 0xC7},
    {0x05, 0x61, 0x7A, 0xED, 0x1B, 0xCA, 0x0D, 0x9B, 0x4A, 0xF1, 0x64, 0xC7, 0xB5, 0x8E, 0xDF, 0xA0},
    {0x20, 0x07, 0x13, 0x61, 0x03, 0x45, 0x17, 0x72, 0x0A, 0x2D, 0x48, 0x0C, 0x4A, 0x12, 0xA9, 0xB5},
};

std::uint32_t LoadWord(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

void StoreWord(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t SwapBytes(std::uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

// Mixes four neighbouring table bytes, starting at the word's index and wrapping at 16, with a
// constant for each position: 0xA5, 0xA7, 0xAF and 0xBF for j from 0 to 3. Word 15 uses entries
// 15, 0, 1 and 2.
std::uint32_t KeyWord(const std::uint8_t* table, std::size_t word) {
    std::uint32_t key = 0;
    for (unsigned j = 0; j < 4; ++j)
        key |= static_cast<std::uint32_t>((0xA5u | (j << j) | j | table[(word + j) & 15]) & 0xFFu) << (8 * j);
    return key;
}

// The usual CRC-32 table for the reflected polynomial, built on the first call and kept.
const std::uint32_t* CrcTable() {
    static std::uint32_t table[256];
    static bool made = false;
    if (!made) {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            table[n] = c;
        }
        made = true;
    }
    return table;
}

}  // namespace

// Scrambles whole 32-bit words in place; up to three bytes at the end stay as they are, so of 18
// bytes the last two are unchanged. The key depends on a word's index, so both ends must start at
// the same byte.
void Munge(std::uint8_t* data, std::size_t size, int sequence, MungeTable table) {
    const std::uint8_t* keys = kMungeTables[static_cast<int>(table)];
    const auto seq = static_cast<std::uint32_t>(sequence);
    for (std::size_t i = 0; i < size / 4; ++i) {
        std::uint32_t c = SwapBytes(LoadWord(data + 4 * i) ^ ~seq);
        c ^= KeyWord(keys, i);
        StoreWord(data + 4 * i, c ^ seq);
    }
}

void Unmunge(std::uint8_t* data, std::size_t size, int sequence, MungeTable table) {
    const std::uint8_t* keys = kMungeTables[static_cast<int>(table)];
    const auto seq = static_cast<std::uint32_t>(sequence);
    for (std::size_t i = 0; i < size / 4; ++i) {
        // Undoes the steps of Munge() in reverse order: sequence, key, byte swap, inverted
        // sequence. It needs the same sequence and table.
        std::uint32_t c = (LoadWord(data + 4 * i) ^ seq) ^ KeyWord(keys, i);
        StoreWord(data + 4 * i, SwapBytes(c) ^ ~seq);
    }
}

std::uint8_t BlockSequenceCrcByte(const std::uint8_t* data, std::size_t size, int sequence) {
    const std::uint32_t* table = CrcTable();
    std::uint8_t block[64];
    // At most 60 bytes count, which leaves room for the four table bytes in the 64-byte block.
    const std::size_t length = size < 60 ? size : 60;
    std::memcpy(block, data, length);
    // The remainder is at most 1019, so the four bytes read from there stay inside the table's
    // 1024. The sequence must not be negative.
    const std::size_t at = static_cast<std::size_t>(sequence % 0x3FC);
    std::memcpy(block + length, reinterpret_cast<const std::uint8_t*>(table) + at, 4);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length + 4; ++i)
        crc = table[(crc ^ block[i]) & 0xFF] ^ (crc >> 8);
    return static_cast<std::uint8_t>(~crc & 0xFF);
}

namespace {

// A factor this close to 1 means no scaling, so the value skips the division or multiplication.
bool Scaled(double factor) {
    return factor <= 0.9999 || factor >= 1.0001;
}

// The description of a description's field, as fixed in the engine.
const DeltaDescription& MetaDescription() {
    // The columns are type, name, bits, premultiply and postmultiply. The two float factors travel
    // as integers 4000 times their value: 500 is read as 0.125.
    static const DeltaDescription meta = {
        {kDtInteger, "fieldType", 32, 1.0, 1.0},       {kDtString, "fieldName", 1, 1.0, 1.0},
        {kDtInteger, "fieldOffset", 16, 1.0, 1.0},     {kDtInteger, "fieldSize", 8, 1.0, 1.0},
        {kDtInteger, "significant_bits", 8, 1.0, 1.0}, {kDtFloat, "premultiply", 32, 4000.0, 1.0},
        {kDtFloat, "postmultiply", 32, 4000.0, 1.0},
    };
    return meta;
}

}  // namespace

// Each entry is decoded against an empty record, so nothing carries over from the entry before. If
// the data runs out the list ends early and its last entry may be incomplete; the caller has to
// check overflowed().
DeltaDescription ReadDeltaDescription(Reader& reader, int count) {
    DeltaDescription description;
    const Fields none;
    for (int i = 0; i < count && !reader.overflowed(); ++i) {
        const Fields field = ReadDelta(reader, MetaDescription(), none);
        DeltaField out;
        out.type = static_cast<std::uint32_t>(field.number("fieldType"));
        const auto name = field.strings.find("fieldName");
        out.name = name == field.strings.end() ? std::string() : name->second;
        out.bits = static_cast<int>(field.number("significant_bits"));
        out.premultiply = field.number("premultiply");
        out.postmultiply = field.number("postmultiply");
        description.push_back(out);
    }
    return description;
}

Fields ReadDelta(Reader& reader, const DeltaDescription& description, const Fields& from, double time) {
    // Fields whose mask bit is clear keep the value they have in from.
    Fields to = from;
    std::uint8_t mask[8] = {};
    // Three bits give at most 7 mask bytes, enough for 56 fields. Field 10 is bit 2 of mask byte
    // 1.
    const int count = static_cast<int>(reader.bits(3));
    for (int i = 0; i < count; ++i)
        mask[i] = static_cast<std::uint8_t>(reader.bits(8));
    for (std::size_t i = 0; i < description.size() && i < 64; ++i) {
        if (!((mask[i / 8] >> (i % 8)) & 1)) continue;
        const DeltaField& field = description[i];
        const bool is_signed = (field.type & kDtSigned) != 0;
        const std::uint32_t kind = field.type & ~kDtSigned;
        if (kind == kDtString) {
            to.strings[field.name] = reader.bit_string();
            continue;
        }
        double value = 0.0;
        if (kind == kDtAngle) {
            // A full turn is split into 2^bits steps: with 16 bits, 16384 is 90 degrees.
            value = reader.bits(field.bits) * (360.0 / static_cast<double>(1u << field.bits));
        } else if (kind == kDtTimeWindow8) {
            // An offset back from time in hundredths, 8 bits wide whatever field.bits says: at
            // time 10, an offset of 25 gives 9.75.
            value = (time * 100.0 - reader.signed_bits(8)) / 100.0;
        } else if (kind == kDtTimeWindowBig) {
            const int offset = reader.signed_bits(field.bits);
            // The same idea in units of 1 / premultiply: time 2, factor 1000 and offset 500 give
            // 1.5.
            value = Scaled(field.premultiply) ? (time * field.premultiply - offset) / field.premultiply : time - offset;
        } else {
            value = is_signed ? reader.signed_bits(field.bits) : static_cast<double>(reader.bits(field.bits));
            if (Scaled(field.premultiply)) value /= field.premultiply;
            if (Scaled(field.postmultiply)) value *= field.postmultiply;
            // Only floats keep a fraction: 20 with a premultiply of 8 is 2.5 for a float and 2 for
            // the other kinds.
            if (kind != kDtFloat) value = std::trunc(value);
        }
        to.numbers[field.name] = value;
    }
    return to;
}

// Works in two passes, because the mask of changed fields must stand before the first value.
void WriteDelta(Writer& writer, const DeltaDescription& description, const Fields& from, const Fields& to) {
    std::uint8_t mask[8] = {};
    int bytes = 0;
    for (std::size_t i = 0; i < description.size() && i < 64; ++i) {
        const DeltaField& field = description[i];
        // A string is sent whenever to holds one that isn't empty, even if from has the same; a
        // number is sent if it differs.
        const bool changed = (field.type & ~kDtSigned) == kDtString
                                 ? to.strings.count(field.name) != 0 && to.strings.at(field.name) != ""
                                 : to.number(field.name) != from.number(field.name);
        if (!changed) continue;
        mask[i / 8] = static_cast<std::uint8_t>(mask[i / 8] | (1u << (i % 8)));
        // Ends at the last changed field, so mask bytes after it are left out. With no change, the
        // whole record is three zero bits.
        bytes = static_cast<int>(i / 8) + 1;
    }
    writer.bits(static_cast<std::uint32_t>(bytes), 3);
    for (int i = 0; i < bytes; ++i)
        writer.bits(mask[i], 8);
    for (std::size_t i = 0; i < description.size() && i < 64; ++i) {
        if (!((mask[i / 8] >> (i % 8)) & 1)) continue;
        const DeltaField& field = description[i];
        const std::uint32_t kind = field.type & ~kDtSigned;
        const double value = to.number(field.name);
        if (kind == kDtString) {
            for (char c : to.strings.at(field.name))
                writer.bits(static_cast<unsigned char>(c), 8);
            writer.bits(0, 8);
        } else if (kind == kDtAngle) {
            const std::uint32_t shift = 1u << field.bits;
            // The mask on the next line wraps negative angles into the turn: with 16 bits, -90
            // gives -16384, which becomes 49152, the same as 270 degrees.
            const int d = static_cast<int>(shift * std::fmod(value, 360.0)) / 360;
            writer.bits(static_cast<std::uint32_t>(d) & (shift - 1), field.bits);
        } else {
            // ReadDelta() divides by the same factor. The casts below drop what is left of the
            // fraction, so finer detail than 1 / premultiply is lost.
            const double scaled = value * field.premultiply;
            if (field.type & kDtSigned)
                writer.signed_bits(static_cast<int>(scaled), field.bits);
            else
                writer.bits(static_cast<std::uint32_t>(scaled), field.bits);
        }
    }
}

}  // namespace hlclient
