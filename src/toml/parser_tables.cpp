// Keys, table headers and key/value pairs: which table each entry goes to.
//   header     = "[" blank keys blank "]" | "[[" blank keys blank "]]"
//   keyval     = keys blank "=" blank value
//   keys       = simple-key *( blank "." blank simple-key )
//   simple-key = bare-key | basic-string | literal-string
#include <string>
#include <vector>

#include "toml/parser_internal.hpp"
#include "toml/scan.hpp"
#include "toml/toml.hpp"

namespace kwm::toml {

namespace {

const char* kind_name(ValueKind kind) {
  switch (kind) {
    case ValueKind::String: return "string";
    case ValueKind::Integer: return "integer";
    case ValueKind::Float: return "float";
    case ValueKind::Boolean: return "boolean";
    case ValueKind::OffsetDateTime: return "offset datetime";
    case ValueKind::LocalDateTime: return "local datetime";
    case ValueKind::LocalDate: return "local date";
    case ValueKind::LocalTime: return "local time";
    case ValueKind::Array: return "array";
    case ValueKind::InlineTable: return "inline table";
    case ValueKind::Table: return "table";
    case ValueKind::ArrayOfTables: return "array of tables";
  }
  return "value";
}

}  // namespace

void Parser::simple_key(KeyPart& part) {
  const char* start = p_;
  if (p_ == end_) fail(p_, "key", kExpectedKey, "");
  const char c = *p_;
  if (scan::is_bare(c)) {
    p_ += scan::bare_key_length(p_, end_);
    part.text = std::string(start, p_);  // sized exactly, where assign() would round up
  } else if (c == '"') {
    part.text = basic_string();
  } else if (c == '\'') {
    part.text = literal_string();
  } else {
    fail(p_, "key", kExpectedKey, "");
  }
  part.start = offset(start);
  part.end = offset(p_);
}

void Parser::keys(std::vector<KeyPart>& parts) {
  parts.clear();
  while (true) {
    simple_key(parts.emplace_back());
    skip_blank();
    if (p_ == end_ || *p_ != '.') return;
    ++p_;
    skip_blank();
  }
}

Table* Parser::new_child(Table& parent, const KeyPart& part, std::uint8_t origin) {
  Value child = Value::table(Table(), std::nullopt, false);
  Table* table = child.payload_.table;
  table->origin_ = origin;
  append(parent, Entry{part.text, Span{part.start, part.end}, std::move(child)});
  return table;
}

void Parser::header(Table& root) {
  const char* open = p_;
  ++p_;
  const bool array_of_tables = p_ != end_ && *p_ == '[';
  if (array_of_tables) ++p_;
  skip_blank();
  keys(header_parts_);
  if (p_ == end_ || *p_ != ']') fail(p_, "table header", array_of_tables ? "`.`, `]]`" : "`.`, `]`", "");
  ++p_;
  if (array_of_tables) {
    if (p_ == end_ || *p_ != ']') fail(p_, "table header", "`]]`", "");
    ++p_;
  }
  const std::uint32_t start = offset(open);
  const std::uint32_t close = offset(p_);
  // The entries deferred so far belong to the section that ends here.
  check_deferred();

  // Every key but the last names a table to descend into, made on the way when it is missing.
  const Scope root_scope{nullptr, nullptr, 0, false};
  Table* table = &root;
  const std::size_t last = header_parts_.size() - 1;
  for (std::size_t i = 0; i < last; ++i) {
    const KeyPart& part = header_parts_[i];
    Entry* entry = find(*table, part.text);
    if (entry == nullptr) {
      table = new_child(*table, part, kImplicit);
      continue;
    }
    Value& existing = entry->value;
    if (existing.kind_ == ValueKind::Table) {
      table = existing.payload_.table;
    } else if (existing.kind_ == ValueKind::ArrayOfTables) {
      table = existing.payload_.array->back().payload_.table;
    } else {
      fail(at_offset(part.start), "", "", dotted_cause(header_parts_, existing.kind_));
    }
  }

  // The last key names the section: a new table, a table so far only implied by deeper headers,
  // or the next element of an array of tables.
  const KeyPart& part = header_parts_[last];
  Entry* entry = find(*table, part.text);
  Table* defined = nullptr;
  if (!array_of_tables) {
    if (entry == nullptr) {
      defined = new_child(*table, part, kHeader);
    } else if (entry->value.kind_ == ValueKind::Table && entry->value.payload_.table->origin_ == kImplicit) {
      defined = entry->value.payload_.table;
      defined->origin_ = kHeader;
    } else {
      fail(at_offset(part.start), "", "", duplicate_cause(part.text, root_scope, header_parts_, last));
    }
  } else {
    Value element = Value::table(Table(), std::nullopt, false);
    defined = element.payload_.table;
    defined->origin_ = kHeader;
    if (entry == nullptr) {
      std::vector<Value> elements;
      elements.push_back(std::move(element));
      append(*table, Entry{part.text, Span{part.start, part.end}, Value::array(std::move(elements), std::nullopt, true)});
    } else if (entry->value.kind_ == ValueKind::ArrayOfTables) {
      entry->value.payload_.array->push_back(std::move(element));
    } else {
      fail(at_offset(part.start), "", "", duplicate_cause(part.text, root_scope, header_parts_, last));
    }
  }
  defined->has_span_ = true;
  defined->start_ = start;
  defined->end_ = close;
  section_ = defined;
  in_root_ = false;
  section_parts_.swap(header_parts_);
}

void Parser::keyval(Table& table, const Scope& scope, std::size_t depth) {
  std::vector<KeyPart>& parts = part_buffers_[depth];
  keys(parts);
  if (p_ == end_ || *p_ != '=') fail(p_, "key", "`.`, `=`", "");
  ++p_;
  skip_blank();
  const Scope inner{&scope, parts.data(), parts.size(), scope.nameless};
  Value parsed = value(depth, inner);
  const std::uint32_t value_end = offset(p_);

  // Every key but the last names a table made by dotted keys, made on the way when it is missing.
  Table* target = &table;
  const std::size_t last = parts.size() - 1;
  for (std::size_t i = 0; i < last; ++i) {
    const KeyPart& part = parts[i];
    Entry* entry = find(*target, part.text);
    if (entry == nullptr) {
      target = new_child(*target, part, kDotted);
      continue;
    }
    Value& existing = entry->value;
    if (existing.kind_ != ValueKind::Table) {
      fail(at_offset(part.start), "", "", dotted_cause(parts, existing.kind_));
    }
    Table* child = existing.payload_.table;
    if (child->origin_ == kHeader) fail(at_offset(part.start), "", "", "duplicate key `" + part.text + "`");
    child->origin_ = kDotted;
    target = child;
  }
  KeyPart& part = parts[last];
  add_pair(*target, Entry{std::move(part.text), Span{part.start, part.end}, std::move(parsed)}, scope, parts, last);
  if (depth == 0) value_ends_line(value_end);
}

std::string Parser::duplicate_cause(const std::string& key, const Scope& scope,
                                    const std::vector<KeyPart>& parts, std::size_t count) const {
  // The table's name: the keys of the scope chain, outermost first, then the first count parts.
  std::vector<const Scope*> chain;
  bool nameless = false;
  for (const Scope* s = &scope; s != nullptr; s = s->outer) {
    if (s->nameless) nameless = true;
    chain.push_back(s);
  }
  std::string cause = "duplicate key `" + key + "`";
  if (nameless) return cause;
  std::string name;
  const auto add = [&name](const std::string& part) {
    if (!name.empty()) name += '.';
    name += part;
  };
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (std::size_t i = 0; i < (*it)->count; ++i) add((*it)->parts[i].text);
  }
  for (std::size_t i = 0; i < count; ++i) add(parts[i].text);
  if (name.empty()) return cause + " in document root";
  return cause + " in table `" + name + "`";
}

std::string Parser::dotted_cause(const std::vector<KeyPart>& parts, ValueKind kind) {
  std::string cause = "dotted key `";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) cause += '.';
    cause += parts[i].text;
  }
  cause += "` attempted to extend non-table type (";
  cause += kind_name(kind);
  cause += ")";
  return cause;
}

}  // namespace kwm::toml
