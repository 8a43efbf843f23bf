// libFuzzer target over the localization registry. The first two lines of the input are a
// language key and a locale text, the rest is an FTL text: it is added under the key and under
// "en", and every message id is looked up. Formatting reports go to standard error: run it with
// -close_fd_mask=2, which keeps the fuzzer's and the sanitizers' own reports.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fluent/syntax.hpp"
#include "l10n/registry_internal.hpp"

namespace {

std::string_view take_field(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  const std::string_view field = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view key = take_field(rest);
  const std::string locale(take_field(rest));
  const std::string_view ftl = rest;

  kwm::l10n::LocalizationRegistry registry = kwm::l10n::registry_new();
  const auto added = kwm::l10n::add_resource(registry, key, ftl);
  if (!added.ok()) (void)kwm::message_text(added.error());
  (void)kwm::l10n::add_resource(registry, "en", ftl);
  (void)kwm::l10n::add_resource(registry, key, "extra = Extra\n");

  const kwm::fluent::ParseResult parsed = kwm::fluent::parse_resource(ftl);
  for (const kwm::fluent::Entry& entry : parsed.resource.body) {
    if (const auto* message = std::get_if<kwm::fluent::Message>(&entry)) {
      (void)kwm::l10n::get_string(registry, message->id, nullptr, [&] { return locale; });
    }
  }
  (void)kwm::l10n::get_string(registry, "extra", nullptr, [&] { return locale; });
  return 0;
}
