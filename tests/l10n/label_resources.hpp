// The English and Russian label resources the program adds, as test data.
#pragma once

#include <string_view>

namespace kwm::l10n::testing {

// Holds two resources with the same 18 message ids, one in English and one in Russian, as views
// over string literals that live as long as the program. Each entry is one line of the form "id =
// text" without placeables, so a message formats to exactly the text after the separator. An empty
// line follows the first entry, and code that walks the lines has to skip it.
inline constexpr std::string_view kEnglishResource =
    "unexpected_error = Unexpected error!\n"
    "\n"
    "license_id_field = License ID\n"
    "hardware_id_field = Hardware ID (HID)\n"
    "system_uuid_field = System UUID\n"
    "license_start_field = License start date\n"
    "support_start_field = Tech support start date\n"
    "support_stop_field = Tech support stop date\n"
    "user_name_field = User name\n"
    "user_code_field = User code\n"
    "product_name_field = Product name\n"
    "product_code_field = Product code\n"
    "bargain_code_field = Deal code\n"
    "major_release_field = Major release number\n"
    "edition_field = Edition\n"
    "license_type_field = License type\n"
    "license_metrics_list_field = List of license metrics\n"
    "license_product_type_field = Product type\n"
    "valid_thru_field = License valid until date\n";

// Repeats the English ids in the same order. An id present in only one of the two would be looked
// up through the fallback and appear in the other language. The text is UTF-8, so size() and
// parser offsets count bytes, not letters: each Cyrillic letter takes two.
inline constexpr std::string_view kRussianResource =
    "unexpected_error = Произошла неожиданная ошибка!\n"
    "\n"
    "license_id_field = Идентификатор лицензии\n"
    "hardware_id_field = Идентификатор аппаратного обеспечения (HID)\n"
    "system_uuid_field = Идентификатор системы (UUID)\n"
    "license_start_field = Дата начала действия лицензии\n"
    "support_start_field = Дата начала срока тех. поддержки\n"
    "support_stop_field = Дата окончания срока тех. поддержки\n"
    "user_name_field = Имя пользователя\n"
    "user_code_field = Код пользователя\n"
    "product_name_field = Имя продукта\n"
    "product_code_field = Код продукта\n"
    "bargain_code_field = Код сделки\n"
    "major_release_field = Номер релиза\n"
    "edition_field = Редакция\n"
    "license_type_field = Тип лицензии\n"
    "license_metrics_list_field = Список лицензионных метрик\n"
    "license_product_type_field = Тип продукта\n"
    "valid_thru_field = Дата окончания действия лицензии\n";

}  // namespace kwm::l10n::testing
