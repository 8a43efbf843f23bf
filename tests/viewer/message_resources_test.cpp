#include "viewer/message_resources.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace kwm::viewer {
namespace {

struct Message {
  std::string_view id;
  std::string_view english;
  std::string_view russian;
};

constexpr std::array<Message, 18> kMessages{{
    {"unexpected_error", "Unexpected error!", "Произошла неожиданная ошибка!"},
    {"license_id_field", "License ID", "Идентификатор лицензии"},
    {"hardware_id_field", "Hardware ID (HID)", "Идентификатор аппаратного обеспечения (HID)"},
    {"system_uuid_field", "System UUID", "Идентификатор системы (UUID)"},
    {"license_start_field", "License start date", "Дата начала действия лицензии"},
    {"support_start_field", "Tech support start date", "Дата начала срока тех. поддержки"},
    {"support_stop_field", "Tech support stop date", "Дата окончания срока тех. поддержки"},
    {"user_name_field", "User name", "Имя пользователя"},
    {"user_code_field", "User code", "Код пользователя"},
    {"product_name_field", "Product name", "Имя продукта"},
    {"product_code_field", "Product code", "Код продукта"},
    {"bargain_code_field", "Deal code", "Код сделки"},
    {"major_release_field", "Major release number", "Номер релиза"},
    {"edition_field", "Edition", "Редакция"},
    {"license_type_field", "License type", "Тип лицензии"},
    {"license_metrics_list_field", "List of license metrics", "Список лицензионных метрик"},
    {"license_product_type_field", "Product type", "Тип продукта"},
    {"valid_thru_field", "License valid until date", "Дата окончания действия лицензии"},
}};

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.emplace_back(text);  // unterminated last line
      break;
    }
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

struct Resource {
  const char* language;
  std::string_view text;
  std::string_view Message::*column;
};

void PrintTo(const Resource& resource, std::ostream* os) { *os << resource.language; }

std::string language_name(const ::testing::TestParamInfo<Resource>& param_info) {
  return param_info.param.language;
}

class MessageResource : public ::testing::TestWithParam<Resource> {};

TEST_P(MessageResource, HoldsEveryMessageOnItsLine) {
  const Resource& resource = GetParam();
  ASSERT_FALSE(resource.text.empty());
  EXPECT_EQ(resource.text.back(), '\n');
  EXPECT_EQ(resource.text.find('\r'), std::string_view::npos);

  const std::vector<std::string> lines = lines_of(resource.text);
  ASSERT_EQ(lines.size(), kMessages.size() + 1);
  EXPECT_EQ(lines[1], "");
  for (std::size_t i = 0; i < kMessages.size(); ++i) {
    const std::string& line = lines[i == 0 ? 0 : i + 1];
    const Message& message = kMessages[i];
    EXPECT_EQ(line, std::string(message.id) + " = " + std::string(message.*resource.column)) << message.id;
  }
  for (const std::string& line : lines) {
    if (!line.empty()) {
      EXPECT_NE(line.back(), ' ') << line;
    }
  }
}

TEST_P(MessageResource, IsExactlyTheMessagesInOrder) {
  const Resource& resource = GetParam();
  std::string expected;
  for (std::size_t i = 0; i < kMessages.size(); ++i) {
    expected += kMessages[i].id;
    expected += " = ";
    expected += kMessages[i].*resource.column;
    expected += '\n';
    if (i == 0) expected += '\n';
  }
  EXPECT_EQ(resource.text, expected);
}

INSTANTIATE_TEST_SUITE_P(Languages, MessageResource,
                         ::testing::Values(Resource{"en", kEnglishResource, &Message::english},
                                           Resource{"ru", kRussianResource, &Message::russian}),
                         language_name);

TEST(MessageResource, IdsAreLowerSnakeCase) {
  for (const Message& message : kMessages) {
    for (char c : message.id) EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '_') << message.id;
  }
}

}  // namespace
}  // namespace kwm::viewer
