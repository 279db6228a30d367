#pragma once
// Parses a JSON text without throwing, and says where and why it stopped when the text is not
// JSON. Built on nlohmann's event parser alone, so that the designer-data loader and the
// browser's stored preferences share one copy of the parser instead of bringing the document
// parser, the one with a filter callback and the event parser each.
// Only for code that links nlohmann-json (the data loader, the backends' preferences).

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace td {

struct JsonText {
    nlohmann::json value; // null unless ok
    bool ok = false;
    /// When not ok: the bytes read when the parser stopped, the last token it read, and
    /// nlohmann's message for it ("[json.exception.parse_error.101] parse error at line 1...").
    std::size_t byte = 0;
    std::string token;
    std::string message;
    /// The number in token is too large for a double (the others are syntax errors).
    bool numberTooLarge = false;
    /// A key given twice in one object: byte is where its second opening quote stands (counted
    /// as above) and firstKeyByte its first; message says so in plain words.
    std::string repeatedKey;
    std::size_t firstKeyByte = 0;
    /// Bytes follow the value (the parser takes a NUL byte for the end of the text); byte is
    /// the first of them, and message says so in plain words.
    bool trailingBytes = false;
};

namespace detail {
/// Hands the text to the parser one byte at a time and remembers the last byte read, so that
/// the builder can tell where a key stands (the parser's events carry no places).
struct PlaceKeepingIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* at = nullptr;
    const char** lastRead = nullptr;

    reference operator*() const {
        *lastRead = at;
        return *at;
    }
    PlaceKeepingIterator& operator++() {
        ++at;
        return *this;
    }
    PlaceKeepingIterator operator++(int) {
        PlaceKeepingIterator before = *this;
        ++at;
        return before;
    }
    friend bool operator==(const PlaceKeepingIterator& a, const PlaceKeepingIterator& b) {
        return a.at == b.at;
    }
};

/// Builds the document from the parser's events, as nlohmann's own document parser does, but
/// refuses a key given twice in one object instead of keeping its last value: a designer who
/// gives a tuning value twice, or a damaged preferences file, would otherwise lose one of
/// them unseen.
class JsonBuilder final : public nlohmann::json::json_sax_t {
public:
    JsonBuilder(JsonText& out, const std::string& text, const char* const& lastRead)
        : out_(out), text_(text), lastRead_(lastRead) {}

    bool null() override { return Add(nullptr); }
    bool boolean(bool value) override { return Add(value); }
    bool number_integer(number_integer_t value) override { return Add(value); }
    bool number_unsigned(number_unsigned_t value) override { return Add(value); }
    bool number_float(number_float_t value, const string_t&) override { return Add(value); }
    bool string(string_t& value) override { return Add(std::move(value)); }
    bool binary(binary_t& value) override { return Add(nlohmann::json::binary(std::move(value))); }
    bool start_object(std::size_t) override { return Open(nlohmann::json::object()); }
    bool key(string_t& key) override {
        std::size_t byte = KeyStart() + 1;
        auto [it, added] = keys_.back().emplace(key, byte);
        if (!added) {
            out_.byte = byte;
            out_.repeatedKey = key;
            out_.firstKeyByte = it->second;
            out_.message = "the key \"" + key + "\" is given twice";
            return false;
        }
        key_ = std::move(key);
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(nlohmann::json::array()); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t position, const std::string& last,
                     const nlohmann::detail::exception& error) override {
        out_.byte = position;
        out_.token = last;
        out_.message = error.what();
        out_.numberTooLarge = error.id == 406;
        return false;
    }

private:
    // One function for every kind of value, not one per kind: the page's code is its download.
    nlohmann::json* Place(nlohmann::json&& value) {
        if (open_.empty()) {
            out_.value = std::move(value);
            return &out_.value;
        }
        nlohmann::json& parent = *open_.back();
        if (parent.is_array()) return &parent.emplace_back(std::move(value));
        nlohmann::json& slot = parent[key_];
        slot = std::move(value);
        return &slot;
    }
    bool Add(nlohmann::json&& value) {
        Place(std::move(value));
        return true;
    }
    bool Open(nlohmann::json&& container) {
        open_.push_back(Place(std::move(container)));
        keys_.emplace_back();
        return true;
    }
    bool Close() {
        open_.pop_back();
        keys_.pop_back();
        return true;
    }
    // When a key is reported the parser has just read its closing quote; the opening one is
    // the nearest quote before it that no backslash escapes.
    std::size_t KeyStart() const {
        std::size_t i = std::size_t(lastRead_ - text_.data());
        while (i > 0) {
            --i;
            if (text_[i] != '"') continue;
            std::size_t slashes = 0;
            while (slashes < i && text_[i - 1 - slashes] == '\\')
                ++slashes;
            if (slashes % 2 == 0) return i;
        }
        return 0;
    }

    JsonText& out_;
    const std::string& text_;
    const char* const& lastRead_;
    std::vector<nlohmann::json*> open_; // the arrays and objects not yet closed, outermost first
    std::vector<std::map<std::string, std::size_t, std::less<>>> keys_; // each one's, with places
    std::string key_;
};
} // namespace detail

inline JsonText ParseJson(const std::string& text) {
    JsonText out;
    const char* lastRead = text.data();
    detail::JsonBuilder builder(out, text, lastRead);
    detail::PlaceKeepingIterator begin{text.data(), &lastRead};
    detail::PlaceKeepingIterator end{text.data() + text.size(), &lastRead};
    out.ok = nlohmann::json::sax_parse(begin, end, &builder);
    // The parser stops at a NUL byte as at the end of the text; whatever follows it is not
    // part of the value, and a NUL may stand nowhere else in JSON.
    if (std::size_t nul = text.find('\0'); out.ok && nul != std::string::npos) {
        out.ok = false;
        out.trailingBytes = true;
        out.byte = nul + 1;
        out.message = "bytes after the end of the JSON value";
    }
    if (!out.ok) out.value = nullptr;
    return out;
}

/// The value as a 32-bit whole number, or none for any other value. An unsigned value is
/// compared as one: 18446744073709551615 is not -1.
inline std::optional<std::int32_t> JsonInt32(const nlohmann::json& value) {
    if (!value.is_number_integer()) return std::nullopt;
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(INT32_MAX)) return std::nullopt;
        return std::int32_t(u);
    }
    auto i = value.get<std::int64_t>();
    if (i < INT32_MIN || i > INT32_MAX) return std::nullopt;
    return std::int32_t(i);
}

} // namespace td
