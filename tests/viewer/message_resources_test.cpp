/*
 * Compares the built-in English and Russian message texts byte for byte with golden copies, then
 * parses both as Fluent to check that they define the same ids. The two checks complement each
 * other: the first pins the wording, the second shows that the text is valid syntax. Rewording a
 * message therefore means changing its golden copy as well.
 */
#include "viewer/message_resources.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fluent/syntax.hpp"

namespace kwm::viewer {
namespace {

// The exact FTL texts the program must hold.
constexpr std::string_view kEnglishGolden = R"(unexpected_error = Unexpected error!

license_id_field = License ID
hardware_id_field = Hardware ID (HID)
system_uuid_field = System UUID
license_start_field = License start date
support_start_field = Tech support start date
support_stop_field = Tech support stop date
user_name_field = User name
user_code_field = User code
product_name_field = Product name
product_code_field = Product code
bargain_code_field = Deal code
major_release_field = Major release number
edition_field = Edition
license_type_field = License type
license_metrics_list_field = List of license metrics
license_product_type_field = Product type
valid_thru_field = License valid until date
)";

// Keeps the ids and their order from the English text. The closing delimiter stands on its own
// line, so the text ends in a newline, which the comparison includes.
constexpr std::string_view kRussianGolden = R"(unexpected_error = Произошла неожиданная ошибка!

license_id_field = Идентификатор лицензии
hardware_id_field = Идентификатор аппаратного обеспечения (HID)
system_uuid_field = Идентификатор системы (UUID)
license_start_field = Дата начала действия лицензии
support_start_field = Дата начала срока тех. поддержки
support_stop_field = Дата окончания срока тех. поддержки
user_name_field = Имя пользователя
user_code_field = Код пользователя
product_name_field = Имя продукта
product_code_field = Код продукта
bargain_code_field = Код сделки
major_release_field = Номер релиза
edition_field = Редакция
license_type_field = Тип лицензии
license_metrics_list_field = Список лицензионных метрик
license_product_type_field = Тип продукта
valid_thru_field = Дата окончания действия лицензии
)";

TEST(MessageResource, BuiltInTextsAreExactlyTheGoldenCopies) {
  EXPECT_EQ(kEnglishResource, kEnglishGolden);
  EXPECT_EQ(kRussianResource, kRussianGolden);
}

// The message ids of a built-in resource as the Fluent parser reads them; fails on any syntax
// error or on an entry that is not a message.
std::vector<std::string> message_ids(std::string_view resource) {
  fluent::ParseResult parsed = fluent::parse_resource(resource);
  EXPECT_TRUE(parsed.errors.empty()) << parsed.errors.size() << " syntax errors";
  std::vector<std::string> ids;
  for (const fluent::Entry& entry : parsed.resource.body) {
    const auto* message = std::get_if<fluent::Message>(&entry);
    // An EXPECT, since ASSERT needs a function returning void; hence the null check that follows.
    EXPECT_NE(message, nullptr) << "entry " << ids.size() << " is not a message";
    if (message != nullptr) ids.push_back(message->id);
  }
  return ids;
}

TEST(MessageResource, BothLanguagesDefineTheSameLowerSnakeCaseIds) {
  const std::vector<std::string> english = message_ids(kEnglishResource);
  // One for unexpected_error and 17 for the field labels.
  EXPECT_EQ(english.size(), 18u);
  for (const std::string& id : english) {
    EXPECT_FALSE(id.empty());
    for (const char c : id) EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '_') << id;
  }
  // Vector equality also covers order, so a message moved in one language alone fails here.
  EXPECT_EQ(message_ids(kRussianResource), english);
}

}  // namespace
}  // namespace kwm::viewer
