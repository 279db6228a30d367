#pragma once
// Parses a JSON text without throwing, and says where and why it stopped when the text is not
// JSON. Built on nlohmann's event parser alone, so that the designer-data loader and the
// browser's stored preferences share one copy of the parser instead of bringing the document
// parser, the one with a filter callback and the event parser each.
// Only for code that links nlohmann-json (the data loader, the backends' preferences).

#include <nlohmann/json.hpp>

#include <cstddef>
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
};

namespace detail {
/// Builds the document from the parser's events, as nlohmann's own document parser does (a
/// repeated key keeps its last value).
class JsonBuilder final : public nlohmann::json::json_sax_t {
public:
    explicit JsonBuilder(JsonText& out) : out_(out) {}

    bool null() override { return Add(nullptr); }
    bool boolean(bool value) override { return Add(value); }
    bool number_integer(number_integer_t value) override { return Add(value); }
    bool number_unsigned(number_unsigned_t value) override { return Add(value); }
    bool number_float(number_float_t value, const string_t&) override { return Add(value); }
    bool string(string_t& value) override { return Add(std::move(value)); }
    bool binary(binary_t& value) override { return Add(nlohmann::json::binary(std::move(value))); }
    bool start_object(std::size_t) override { return Open(nlohmann::json::object()); }
    bool key(string_t& key) override {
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
        return true;
    }
    bool Close() {
        open_.pop_back();
        return true;
    }

    JsonText& out_;
    std::vector<nlohmann::json*> open_; // the arrays and objects not yet closed, outermost first
    std::string key_;
};
} // namespace detail

inline JsonText ParseJson(const std::string& text) {
    JsonText out;
    detail::JsonBuilder builder(out);
    out.ok = nlohmann::json::sax_parse(text, &builder);
    if (!out.ok) out.value = nullptr;
    return out;
}

} // namespace td
