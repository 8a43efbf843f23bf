// A small JSON reader for the conformance fixtures (objects, arrays, strings, numbers, literals).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "unicode/utf8.hpp"

namespace kwm::test_support {

// Turns one JSON text into a tree of Json nodes that own their strings and children. JsonReader
// walks the text once: value_into picks a branch by the next character and calls itself for
// members and items, while string_into, hex4 and literal each consume their part. They share the
// cursor pos_, which moves only forward, so a reader serves one read() call. Failure is a plain
// false passed up to read(), which then returns no value.
struct Json {
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  std::string text;  // a string, or a number as written
  std::vector<Json> items;
  std::map<std::string, Json> members;

  // A missing key, or a node that is not an object, gives one shared null node, so lookups can be
  // chained. A missing member and a written null look alike here.
  const Json& operator[](const std::string& key) const {
    static const Json null;
    const auto found = members.find(key);
    return found == members.end() ? null : found->second;
  }
  bool is_null() const { return kind == Kind::Null; }
};

class JsonReader {
 public:
  // Keeps only a view, so the text must outlive the reader; the Json it returns does not depend on
  // it.
  explicit JsonReader(std::string_view text) : text_(text) {}

  std::optional<Json> read() {
    Json value;
    if (!value_into(value, 0)) return std::nullopt;
    skip_space();
    // Anything but white space after the first value refuses the whole text, so `1 2` gives no
    // value.
    if (pos_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void skip_space() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\r' || text_[pos_] == '\t')) {
      ++pos_;
    }
  }
  // Moves the cursor only on a match, which lets callers try one word after another from the same
  // place.
  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
    bool hex4(std::uint32_t& out) {
    if (pos_ + 4 > text_.size()) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      std::uint32_t digit = 0;
      if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
      else return false;
      // Each digit shifts the earlier ones up by four bits: `00e9` runs through 0, 0, 14 and ends
      // at 14 * 16 + 9 = 233.
      out = out * 16 + digit;
    }
    return true;
  }
  bool string_into(std::string& out) {
    if (pos_ >= text_.size() || text_[pos_] != '"') return false;
    ++pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (pos_ >= text_.size()) return false;
      const char e = text_[pos_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF && literal("\\u")) {
            std::uint32_t low = 0;
            if (!hex4(low)) return false;
            // Joins a surrogate pair into one code point: D83D and DE00 give 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          unicode::append_utf8(out, static_cast<char32_t>(cp));
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  bool value_into(Json& value, int depth) {
    // Bounds the recursion: the outermost value has depth 0, and a value at depth 201 is refused.
    if (depth > 200) return false;
    skip_space();
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    if (c == '{') {
      value.kind = Json::Kind::Object;
      ++pos_;
      skip_space();
      if (pos_ < text_.size() && text_[pos_] == '}') {
        ++pos_;
        return true;
      }
      for (;;) {
        skip_space();
        std::string key;
        if (!string_into(key)) return false;
        skip_space();
        if (pos_ >= text_.size() || text_[pos_++] != ':') return false;
        Json member;
        if (!value_into(member, depth + 1)) return false;
        // emplace leaves an existing key alone, so the first of two equal keys is kept.
        value.members.emplace(std::move(key), std::move(member));
        skip_space();
        if (pos_ >= text_.size()) return false;
        if (text_[pos_] == ',') {
          ++pos_;
          continue;
        }
        if (text_[pos_++] != '}') return false;
        return true;
      }
    }
    if (c == '[') {
      value.kind = Json::Kind::Array;
      ++pos_;
      skip_space();
      if (pos_ < text_.size() && text_[pos_] == ']') {
        ++pos_;
        return true;
      }
      for (;;) {
        Json item;
        if (!value_into(item, depth + 1)) return false;
        value.items.push_back(std::move(item));
        skip_space();
        if (pos_ >= text_.size()) return false;
        if (text_[pos_] == ',') {
          ++pos_;
          continue;
        }
        if (text_[pos_++] != ']') return false;
        return true;
      }
    }
    if (c == '"') {
      value.kind = Json::Kind::String;
      return string_into(value.text);
    }
    if (literal("true")) {
      value.kind = Json::Kind::Bool;
      value.boolean = true;
      return true;
    }
    if (literal("false")) {
      value.kind = Json::Kind::Bool;
      return true;
    }
    if (literal("null")) return true;
    // What is left must be a number. Its characters are kept as written and converted by nobody
    // here; an empty run, as at the `]` of `[1,]`, is a failure.
    const std::size_t start = pos_;
    while (pos_ < text_.size() && std::string_view("+-.0123456789eE").find(text_[pos_]) != std::string_view::npos) {
      ++pos_;
    }
    if (pos_ == start) return false;
    value.kind = Json::Kind::Number;
    value.text = std::string(text_.substr(start, pos_ - start));
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace kwm::test_support
