// The pieces of protocol 48 below the messages: bit-packed reading and writing (least significant
// bit first, as the engine packs), the byte scrambling of packets and commands, the checksum of a
// move, and delta coding by descriptions the server sends.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace hlclient {

using Bytes = std::vector<std::uint8_t>;

// Reads bytes and, between start_bits() and end_bits(), bits; a bit section ends on a byte
// boundary. Reading past the end sets overflowed() and gives zeros.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit Reader(const Bytes& bytes) : Reader(bytes.data(), bytes.size()) {}

    bool overflowed() const { return overflowed_; }
    std::size_t position() const { return byte_; }
    std::size_t left() const { return byte_ < size_ ? size_ - byte_ : 0; }
    bool at_end() const { return byte_ >= size_; }

    int byte();
    int signed_char();
    int short16();  // signed
    int word();     // unsigned 16 bits
    std::int32_t long32();
    float float32();
    std::string string();
    Bytes bytes(std::size_t count);
    void skip(std::size_t count);

    void start_bits();
    void end_bits();
    std::uint32_t bits(int count);
    int signed_bits(int count);  // a sign bit, then count - 1 bits of magnitude
    std::uint32_t peek_bits(int count);
    std::string bit_string();
    float bit_coord();

private:
    bool take_bit();
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t byte_ = 0;
    int bit_ = 0;  // within the current byte while in a bit section
    bool in_bits_ = false;
    bool bits_read_any_ = false;
    bool overflowed_ = false;
};

class Writer {
public:
    void byte(int value) { data_.push_back(static_cast<std::uint8_t>(value)); }
    void long32(std::uint32_t value);
    void string(const std::string& text);
    void append(const Bytes& bytes) { data_.insert(data_.end(), bytes.begin(), bytes.end()); }
    void bits(std::uint32_t value, int count);
    void signed_bits(int value, int count);
    void end_bits() { bit_ = 0; }  // the next write starts a new byte
    const Bytes& data() const { return data_; }

private:
    Bytes data_;
    int bit_ = 0;  // bits used in the last byte, 0 when it is full or there is none
};

// The three scrambling tables of the engine: moves, packets and the spawn checksum, the map checksum.
enum class MungeTable { Move, Packet, MapChecksum };
void Munge(std::uint8_t* data, std::size_t size, int sequence, MungeTable table);
void Unmunge(std::uint8_t* data, std::size_t size, int sequence, MungeTable table);
// The checksum byte of a move's command data.
std::uint8_t BlockSequenceCrcByte(const std::uint8_t* data, std::size_t size, int sequence);

// One field of a delta description.
struct DeltaField {
    std::uint32_t type = 0;  // DT_* bits
    std::string name;
    int bits = 0;
    double premultiply = 1.0;
    double postmultiply = 1.0;
};

enum : std::uint32_t {
    kDtByte = 1u << 0,
    kDtShort = 1u << 1,
    kDtFloat = 1u << 2,
    kDtInteger = 1u << 3,
    kDtAngle = 1u << 4,
    kDtTimeWindow8 = 1u << 5,
    kDtTimeWindowBig = 1u << 6,
    kDtString = 1u << 7,
    kDtSigned = 1u << 31,
};

// A decoded structure: numbers and strings by field name.
struct Fields {
    std::map<std::string, double> numbers;
    std::map<std::string, std::string> strings;
    double number(const std::string& name) const {
        const auto it = numbers.find(name);
        return it == numbers.end() ? 0.0 : it->second;
    }
};

using DeltaDescription = std::vector<DeltaField>;

// Reads one description's fields as svc_deltadescription carries them (in a bit section).
DeltaDescription ReadDeltaDescription(Reader& reader, int count);
// Reads a delta against `from` (a mask, then the marked fields); time windows are against `time`.
Fields ReadDelta(Reader& reader, const DeltaDescription& description, const Fields& from, double time = 0.0);
// Writes the fields of `to` that differ from `from`, as the engine does.
void WriteDelta(Writer& writer, const DeltaDescription& description, const Fields& from, const Fields& to);

}  // namespace hlclient
