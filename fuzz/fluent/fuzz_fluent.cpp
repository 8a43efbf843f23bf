// libFuzzer target: parse any text as FTL, add it to a bundle twice and format every message,
// attribute and term with a fixed set of arguments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fluent/bundle.hpp"
#include "fluent/syntax.hpp"

namespace {

using kwm::fluent::Args;
using kwm::fluent::Bundle;
using kwm::fluent::FormatError;
using kwm::fluent::Number;
using kwm::fluent::Value;

void format_all(const Bundle& bundle, const kwm::fluent::Resource& resource, const Args& args) {
  for (const kwm::fluent::Entry& entry : resource.body) {
    std::vector<FormatError> errors;
    if (const auto* message = std::get_if<kwm::fluent::Message>(&entry)) {
      if (message->value) (void)bundle.format_pattern(*message->value, &args, errors);
      for (const auto& attribute : message->attributes) {
        (void)bundle.format_pattern(attribute.value, &args, errors);
      }
    } else if (const auto* term = std::get_if<kwm::fluent::Term>(&entry)) {
      (void)bundle.format_pattern(term->value, &args, errors);
    }
    (void)kwm::fluent::describe_format_errors(errors);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const char* const kLocales[] = {"en", "ru", "ar", "pl", "fr-CA", "cy", "pt_PT", "und"};
  Bundle bundle({kLocales[size % (sizeof kLocales / sizeof kLocales[0])]});
  bundle.set_use_isolating(size % 2 == 0);

  kwm::fluent::ParseResult parsed = kwm::fluent::parse_resource(text);
  for (const auto& error : parsed.errors) {
    if (error.start > error.end || error.end > size) __builtin_trap();
    (void)error.kind_text();
  }
  const Args args{{"n", Value{Number::from_integer(static_cast<std::int64_t>(size) - 3)}},
                  {"x", Value{Number::from_double(1.5, 1)}},
                  {"s", Value{std::string("one")}},
                  {"name", Value{std::string("Ann")}}};
  // The same resource twice: the second add reports every id as a conflict.
  kwm::fluent::Resource copy = kwm::fluent::parse_resource(text).resource;
  (void)bundle.add_resource(std::move(parsed.resource));
  (void)bundle.add_resource(std::move(copy));
  const kwm::fluent::Resource again = kwm::fluent::parse_resource(text).resource;
  format_all(bundle, again, args);
  return 0;
}
