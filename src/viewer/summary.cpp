/*
 * Turns a license record into labelled lines on standard output. print_summary fixes the order of
 * the lines and passes each value through print_field, which adds the localized label; dates and
 * metric numbers first go through the two format functions, which replace their limit values with
 * an empty text or a word.
 */
#include "viewer/summary.hpp"

#include <string_view>

#include "common/output.hpp"
#include "l10n/resources.hpp"

namespace kwm::viewer {

namespace {

// One summary line: the label looked up now, ": ", the value, "\n", in one write.
void print_field(std::string_view message_id, std::string_view value) {
  std::string line = l10n::get_string_locked(message_id);
  line += ": ";
  line += value;
  line += '\n';
  print_stdout(line);
}

}  // namespace

std::string format_date(const license::LicenseDate& date) {
  // The two limit dates are markers, so they are tested before the general formatting; otherwise
  // they would be printed as real days.
  if (date == license::min_date()) return {};
  if (date == license::max_date()) return "UNLIMITED";
  return date::format_dmy(date);
}

std::string format_metric_value(std::uint32_t value) {
  if (value == license::kUnlimitedMetric) return "UNLIMITED";
  return std::to_string(value);
}

void print_summary(const license::LicenseData& data) {
  print_field("license_id_field", data.lid);
  // An absent optional still gets its line, with nothing after the colon and space.
  print_field("hardware_id_field", data.hid.value_or(std::string()));
  print_field("system_uuid_field", data.system_uuid.value_or(std::string()));
  print_field("license_start_field", format_date(data.license_start));
  // The support period is printed only as a pair: with just one of the two dates set, both lines
  // are left out.
  if (data.support_start && data.support_stop) {
    print_field("support_start_field", format_date(*data.support_start));
    print_field("support_stop_field", format_date(*data.support_stop));
  }
  print_field("user_name_field", data.user_name);
  print_field("user_code_field", data.user_code);
  print_field("product_name_field", data.product_name);
  print_field("product_code_field", data.product_code);
  print_field("bargain_code_field", data.bargain_code);
  // Major 2 and minor 10 print as "2.10".
  print_field("major_release_field",
              std::to_string(data.major_release) + "." + std::to_string(data.minor_release));
  print_field("edition_field", data.edition);
  print_field("license_type_field", data.license_type);

  print_stdout(l10n::get_string_locked("license_metrics_list_field") + "\n");
  for (const auto& [name, value] : license::list_metrics(data)) {
    // Metric names are printed as they come from list_metrics, without a label lookup.
    std::string line = "\t";
    line += name;
    line += ": ";
    line += format_metric_value(value);
    line += '\n';
    print_stdout(line);
  }

  print_field("license_product_type_field", data.product_type);
  print_field("valid_thru_field", format_date(data.valid_thru));
}

}  // namespace kwm::viewer
