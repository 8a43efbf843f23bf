// The debug form of an error, as a small tree: each error type says what its form holds, and
// the one who prints it lays the tree out on one line or over several and quotes its texts.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kwm {

struct DebugNode {
  enum class Shape : std::uint8_t {
    Atom,    // written as it stands: a name, a number, a range
    Text,    // written between double quotes, escaped
    Tuple,   // name(child)
    Struct,  // name { field: child, ... }
    List,    // [child, ...]
  };
  Shape shape = Shape::Atom;
  std::string text;   // the atom, the text unquoted, or the name before "(" or " {"
  std::string field;  // the field name of a struct's child; empty in tuples and lists
  std::vector<DebugNode> children;
};

inline DebugNode debug_atom(std::string text) { return DebugNode{DebugNode::Shape::Atom, std::move(text), {}, {}}; }

inline DebugNode debug_text(std::string text) { return DebugNode{DebugNode::Shape::Text, std::move(text), {}, {}}; }

inline DebugNode debug_tuple(std::string name, DebugNode item) {
  DebugNode node{DebugNode::Shape::Tuple, std::move(name), {}, {}};
  node.children.push_back(std::move(item));
  return node;
}

inline DebugNode debug_struct(std::string name) {
  return DebugNode{DebugNode::Shape::Struct, std::move(name), {}, {}};
}

inline DebugNode debug_list() { return DebugNode{DebugNode::Shape::List, std::string(), {}, {}}; }

inline void add_debug_field(DebugNode& node, std::string name, DebugNode value) {
  value.field = std::move(name);
  node.children.push_back(std::move(value));
}

}  // namespace kwm
