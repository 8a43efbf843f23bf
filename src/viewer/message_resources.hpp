// The viewer's two Fluent message resources, English ("en") and Russian ("ru").
#pragma once

#include <string_view>

namespace kwm::viewer {

// Each holds the error-report prefix `unexpected_error`, an empty line, then the summary labels
// in the order they are printed; one "id = text" message per line.
extern const std::string_view kEnglishResource;
extern const std::string_view kRussianResource;

}  // namespace kwm::viewer
