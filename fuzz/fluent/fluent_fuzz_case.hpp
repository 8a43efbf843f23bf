// One fuzz case over the Fluent layer: parse any text as FTL, add it to a bundle twice and
// format every message, attribute and term with a fixed set of arguments. Shared by the
// fuzzer and the regression test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fluent/bundle.hpp"
#include "fluent/syntax.hpp"

namespace kwm::fluent::fuzzing {

inline void format_all(const Bundle& bundle, const Resource& resource, const Args& args) {
  for (const Entry& entry : resource.body) {
    std::vector<FormatError> errors;
    if (const auto* message = std::get_if<Message>(&entry)) {
      if (message->value) (void)bundle.format_pattern(*message->value, &args, errors);
      for (const Attribute& attribute : message->attributes) {
        (void)bundle.format_pattern(attribute.value, &args, errors);
      }
    } else if (const auto* term = std::get_if<Term>(&entry)) {
      (void)bundle.format_pattern(term->value, &args, errors);
    }
    (void)describe_format_errors(errors);
  }
}

// Runs the case; returns false when an invariant of the parser's output does not hold.
inline bool run_fluent_case(std::string_view text) {
  const std::size_t size = text.size();
  static const char* const kLocales[] = {"en", "ru", "ar", "pl", "fr-CA", "cy", "pt_PT", "und"};
  Bundle bundle({kLocales[size % (sizeof kLocales / sizeof kLocales[0])]});
  bundle.set_use_isolating(size % 2 == 0);

  ParseResult parsed = parse_resource(text);
  std::size_t junk = 0;
  for (const Entry& entry : parsed.resource.body) {
    if (const auto* j = std::get_if<Junk>(&entry)) {
      ++junk;
      if (j->start > j->end || j->end > size || text.substr(j->start, j->end - j->start) != j->content) {
        return false;
      }
    }
  }
  if (junk != parsed.errors.size()) return false;
  for (const ParseError& error : parsed.errors) {
    if (error.start > error.end || error.end > size) return false;
    (void)error.kind_text();
  }
  const Args args{{"n", Value{Number::from_integer(static_cast<std::int64_t>(size) - 3)}},
                  {"x", Value{Number::from_double(1.5, 1)}},
                  {"s", Value{std::string("one")}},
                  {"name", Value{std::string("Ann")}}};
  // The same resource twice: the second add reports every id as a conflict.
  Resource copy = parse_resource(text).resource;
  (void)bundle.add_resource(std::move(parsed.resource));
  (void)bundle.add_resource(std::move(copy));
  const Resource again = parse_resource(text).resource;
  format_all(bundle, again, args);
  return true;
}

}  // namespace kwm::fluent::fuzzing
