// A small growable text. The module keeps its own instead of std::string so that it needs
// nothing from the C++ runtime's compiled string code (and so loads on old C libraries).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

class Text {
public:
    Text() = default;
    explicit Text(const char* text) { assign(text); }
    Text(const char* text, std::size_t length) { assign(text, length); }
    Text(const Text& other) { assign(other.c_str(), other.size()); }
    Text& operator=(const Text& other) {
        if (this != &other) {
            assign(other.c_str(), other.size());
        }
        return *this;
    }
    Text(Text&& other) noexcept {
        if (other.borrowed_) {
            assign(other.c_str(), other.size());  // its room goes with it
            return;
        }
        data_ = other.data_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.data_ = nullptr;
        other.size_ = other.capacity_ = 0;
    }
    Text& operator=(Text&& other) noexcept {
        if (this == &other) {
            return *this;
        }
        if (other.borrowed_ || borrowed_) {
            assign(other.c_str(), other.size());
            return *this;
        }
        std::free(data_);
        data_ = other.data_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.data_ = nullptr;
        other.size_ = other.capacity_ = 0;
        return *this;
    }
    ~Text() {
        if (!borrowed_) {
            std::free(data_);
        }
    }

    const char* c_str() const { return data_ != nullptr ? data_ : ""; }
    char* data() {
        reserve(0);
        return data_;
    }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    char operator[](std::size_t index) const { return data_[index]; }

    void assign(const char* text) { assign(text, text != nullptr ? std::strlen(text) : 0); }
    void assign(const char* text, std::size_t length) {
        if (text != nullptr && text >= data_ && text < data_ + capacity_) {
            // Assigning a part of ourselves.
            std::memmove(data_, text, length);
            resize(length);
            return;
        }
        reserve(length);
        if (length != 0) {
            std::memcpy(data_, text, length);
        }
        data_[length] = '\0';
        size_ = length;
    }
    void append(const char* text) { append(text, std::strlen(text)); }
    void append(const char* text, std::size_t length) {
        reserve(size_ + length);
        std::memmove(data_ + size_, text, length);
        size_ += length;
        data_[size_] = '\0';
    }
    void append(char c) { append(&c, 1); }
    void clear() { resize(0); }

    // Shortens the text (never lengthens it).
    void resize(std::size_t length) {
        if (length < size_) {
            size_ = length;
            data_[size_] = '\0';
        }
    }

    // Formats into the text: measured first, then written.
    bool format(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        const bool ok = vformat(format, args);
        va_end(args);
        return ok;
    }
    bool vformat(const char* format, va_list args) {
        if (!write_formatted(0, format, args)) {
            clear();
            return false;
        }
        return true;
    }
    // Formats onto the end of the text; a format that fails leaves the text as it was.
    bool append_vformat(const char* format, va_list args) { return write_formatted(size_, format, args); }

    // Room for a text of that length without another allocation.
    void reserve(std::size_t length) {
        if (data_ != nullptr && length < capacity_) {
            return;
        }
        std::size_t capacity = capacity_ < 16 ? 16 : capacity_;
        while (capacity <= length) {
            // Doubling past the top would wrap to 0 and never end; no such text can be held anyway.
            if (capacity > SIZE_MAX / 2) {
                std::abort();
            }
            capacity *= 2;
        }
        char* grown = static_cast<char*>(std::realloc(borrowed_ ? nullptr : data_, capacity));
        if (grown == nullptr) {
            std::abort();
        }
        if (borrowed_) {
            std::memcpy(grown, data_, size_ + 1);
            borrowed_ = false;
        } else if (data_ == nullptr) {
            grown[0] = '\0';
        }
        data_ = grown;
        capacity_ = capacity;
    }

protected:
    // Starts in the caller's room (never freed here); a longer text moves to the heap.
    Text(char* room, std::size_t capacity, const char* text, std::size_t length)
        : data_(room), capacity_(capacity), borrowed_(true) {
        if (length < capacity) {
            std::memcpy(room, text, length);
            room[length] = '\0';
            size_ = length;
        } else {
            room[0] = '\0';
            assign(text, length);
        }
    }

private:
    // Measured first, then written from `at` on (the text up to `at` is kept).
    bool write_formatted(std::size_t at, const char* format, va_list args) {
        va_list measure;
        va_copy(measure, args);
        const int length = std::vsnprintf(nullptr, 0, format, measure);
        va_end(measure);
        if (length < 0) {
            return false;
        }
        reserve(at + static_cast<std::size_t>(length));
        std::vsnprintf(data_ + at, static_cast<std::size_t>(length) + 1, format, args);
        size_ = at + static_cast<std::size_t>(length);
        return true;
    }

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool borrowed_ = false;
};

template <std::size_t Capacity>
struct ShortTextRoom {
    char room[Capacity];
};

// A text that holds up to Capacity - 1 characters without the heap.
template <std::size_t Capacity>
class ShortText : private ShortTextRoom<Capacity>, public Text {
public:
    ShortText(const char* text, std::size_t length) : Text(this->room, Capacity, text, length) {}
    ShortText(const ShortText&) = delete;
    ShortText& operator=(const ShortText&) = delete;
};
