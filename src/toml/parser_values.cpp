// Values: the kind is told by the first character.
//   value        = string | boolean | number | datetime | array | inline-table
//   array        = "[" *( ws value ws "," ) [ ws value ws ] ws "]"   (ws: blanks, line ends, comments)
//   inline-table = "{" blank [ keyval *( blank "," blank keyval ) ] blank "}"
#include <limits>
#include <string>
#include <vector>

#include "common/ascii.hpp"
#include "toml/parser_internal.hpp"
#include "toml/scan.hpp"
#include "toml/toml.hpp"

namespace kwm::toml {

Value Parser::value(std::size_t depth, const Scope& scope) {
  if (p_ == end_) fail(p_, "", kExpectedValue, "");
  const char* start = p_;
  switch (*p_) {
    case '"': {
      std::string text = end_ - p_ >= 3 && p_[1] == '"' && p_[2] == '"' ? multiline_basic_string() : basic_string();
      return Value::string(std::move(text), Span{offset(start), offset(p_)});
    }
    case '\'': {
      std::string text =
          end_ - p_ >= 3 && p_[1] == '\'' && p_[2] == '\'' ? multiline_literal_string() : literal_string();
      return Value::string(std::move(text), Span{offset(start), offset(p_)});
    }
    case 't':
      return keyword("true", Value::boolean(true, Span{offset(start), offset(start) + 4}));
    case 'f':
      return keyword("false", Value::boolean(false, Span{offset(start), offset(start) + 5}));
    case 'i':
      return keyword("inf", Value::floating(std::numeric_limits<double>::infinity(),
                                            Span{offset(start), offset(start) + 3}));
    case 'n':
      return keyword("nan", Value::floating(std::numeric_limits<double>::quiet_NaN(),
                                            Span{offset(start), offset(start) + 3}));
    case '[':
      return array(depth + 1, scope);
    case '{':
      return inline_table(depth + 1, scope);
    default:
      if (ascii::is_digit(*p_) || *p_ == '+' || *p_ == '-') return number_or_datetime();
      fail(p_, "", kExpectedValue, "");
  }
}

// The keyword `word` at the cursor, which stands for result.
Value Parser::keyword(std::string_view word, Value result) {
  if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) {
    fail(p_, "", kExpectedValue, "");
  }
  p_ += word.size();
  return result;
}

Value Parser::array(std::size_t depth, const Scope& scope) {
  const char* start = p_;
  if (depth >= kMaxNesting) fail(p_, "array", "", "recursion limit exceeded");
  ++p_;
  const Scope inner{&scope, nullptr, 0, true};
  std::vector<Value> elements;
  while (true) {
    skip_blank_lines_and_comments();
    if (p_ != end_ && *p_ == ']') break;
    if (p_ == end_) fail(p_, "array", "value, `]`", "");
    elements.push_back(value(depth, inner));
    skip_blank_lines_and_comments();
    if (p_ != end_ && *p_ == ',') {
      ++p_;
      continue;
    }
    if (p_ != end_ && *p_ == ']') break;
    fail(p_, "array", "`,`, `]`", "");
  }
  ++p_;
  return Value::array(std::move(elements), Span{offset(start), offset(p_)});
}

Value Parser::inline_table(std::size_t depth, const Scope& scope) {
  const char* start = p_;
  if (depth >= kMaxNesting) fail(p_, "inline table", "", "recursion limit exceeded");
  ++p_;
  Value result = Value::table(Table(), std::nullopt, true);
  Table& table = *result.payload_.table;
  skip_blank();
  if (p_ != end_ && *p_ == '}') {
    ++p_;
  } else {
    while (true) {
      keyval(table, scope, depth);
      skip_blank();
      if (p_ != end_ && *p_ == ',') {
        ++p_;
        skip_blank();
        if (p_ != end_ && *p_ == '}') fail(p_, "inline table", kExpectedKey, "");
        continue;
      }
      if (p_ != end_ && *p_ == '}') {
        ++p_;
        break;
      }
      fail(p_, "inline table", "`,`, `}`", "");
    }
  }
  table.has_span_ = true;
  table.start_ = offset(start);
  table.end_ = offset(p_);
  return result;
}

}  // namespace kwm::toml
