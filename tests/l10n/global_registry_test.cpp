// The process-wide registry. Each case runs in a child process of its own (the registry and the
// user's locale live once per process); the parent never touches them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "l10n/registry_internal.hpp"
#include "viewer/message_resources.hpp"

namespace kwm::l10n {
namespace {

using viewer::kEnglishResource;
using viewer::kRussianResource;

// Runs the process-wide registry through its locked calls, each body inside child() under
// EXPECT_EXIT. A body returns an empty string for success or a complaint, which child() writes to
// standard error before it exits with 1. The exit code and standard error are then matched by the
// parent, so the pattern "^$" also demands that the body stayed silent. Bodies that look up a
// string first clear the locale variables, and set LANG where a language matters, because the
// first successful choice holds for the rest of the process.
const char* const kLocaleVariables[] = {
    "HTTP_ACCEPT_LANGUAGE", "LC_ALL",     "LANG",     "LC_CTYPE",    "LC_NUMERIC",
    "LC_TIME",              "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES", "LC_PAPER",
    "LC_NAME",              "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LANGUAGE"};

// Keeps the settings of the machine out of the result. It has to run before the first lookup: a
// leftover HTTP_ACCEPT_LANGUAGE or LC_ALL would win over the LANG a case sets.
void clear_locale_environment() {
  for (const char* name : kLocaleVariables) ::unsetenv(name);
}

// Runs body in a child; the child exits 0 when body returns no complaint.
[[noreturn]] void child(const std::function<std::string()>& body) {
  // The body runs to its end before anything is judged, and both ways out use _exit, so exit
  // handlers and static destructors of the test program do not run in the child.
  const std::string complaint = body();
  if (!complaint.empty()) {
    // The line goes out through write because _exit does not flush stdio buffers.
    const std::string line = "complaint: " + complaint + "\n";
    (void)!::write(STDERR_FILENO, line.data(), line.size());
    ::_exit(1);
  }
  ::_exit(0);
}

// An empty result means equal, so a body can return this value directly as its verdict.
std::string expect_equal(const std::string& got, const std::string& want) {
  return got == want ? std::string() : "got [" + got + "] want [" + want + "]";
}

// The Russian label shows that LANG was followed although English was added first.
TEST(GlobalRegistry, ChoosesOnceFromEnvironment) {
  EXPECT_EXIT(child([] {
                clear_locale_environment();
                ::setenv("LANG", "ru_RU.UTF-8", 1);
                if (!add_resource_locked("en", kEnglishResource).ok()) return std::string("en add");
                if (!add_resource_locked("ru", kRussianResource).ok()) return std::string("ru add");
                std::string complaint =
                    expect_equal(get_string_locked("edition_field"), "Редакция");
                if (!complaint.empty()) return complaint;
                // The locale is read once per process and the choice stays.
                ::setenv("LANG", "en_US.UTF-8", 1);
                // A second reading of the locale would now find en_US and give "Edition".
                complaint = expect_equal(get_string_locked("edition_field"), "Редакция");
                if (!complaint.empty()) return complaint;
                // The lock was released: the registry can be taken again.
                return expect_equal(global_registry()->current_language, "ru");
              }),
              ::testing::ExitedWithCode(0), "^$");
}

// A lookup before any add must leave the language open, otherwise the later add could not supply
// the label.
TEST(GlobalRegistry, NoResourcesGivesNotFoundAndRetriesChoice) {
  EXPECT_EXIT(child([] {
                clear_locale_environment();
                ::setenv("LANG", "ru_RU.UTF-8", 1);
                // No language is chosen yet, so the part before the colon is empty.
                std::string complaint = expect_equal(get_string_locked("edition_field"), ": {edition_field}");
                if (!complaint.empty()) return complaint;
                if (!global_registry()->current_language.empty()) return std::string("chosen too early");
                if (!add_resource_locked("en", kEnglishResource).ok()) return std::string("en add");
                // LANG still asks for Russian, but English is the only bundle, so the retried
                // choice settles on it.
                return expect_equal(get_string_locked("edition_field"), "Edition");
              }),
              ::testing::ExitedWithCode(0), "^$");
}

// A bad key and a broken text fail with different kinds, and neither may leave a bundle behind.
TEST(GlobalRegistry, AddErrorsAreReturned) {
  EXPECT_EXIT(child([] {
                const auto bad_key = add_resource_locked("", "a = A\n");
                if (bad_key.ok() || bad_key.error().kind() != LocalizationError::Kind::LanguageParse) {
                  return std::string("empty key accepted");
                }
                const auto bad_text = add_resource_locked("en", "a = {\n");
                if (bad_text.ok() || bad_text.error().kind() != LocalizationError::Kind::ResourceParse) {
                  return std::string("broken text accepted");
                }
                // The count is turned into text so that a mismatch is reported through
                // expect_equal.
                return expect_equal(std::to_string(global_registry()->bundles.size()), "0");
              }),
              ::testing::ExitedWithCode(0), "^$");
}

// The pattern is anchored at both ends, so the report must be the whole output. Braces and
// brackets are escaped because it is a regular expression.
TEST(GlobalRegistry, FormattingReportGoesToStandardError) {
  EXPECT_EXIT(child([] {
                clear_locale_environment();
                if (!add_resource_locked("en", "hello = Hello, {$name}!\n").ok()) {
                  return std::string("add");
                }
                // A variable without an argument stays in the text as its own reference, and the
                // lookup still returns a string.
                return expect_equal(get_string_locked("hello"), "Hello, {$name}!");
              }),
              ::testing::ExitedWithCode(0),
              "^Error formatting string, language: en, string_id: hello, errors: \\[\n"
              "    UnknownVariable \\{\n"
              "        id: \"name\",\n"
              "    \\},\n"
              "\\]\n$");
}

// With descriptor 2 closed the report cannot be written, and the process must end with code 101
// instead of returning the text.
TEST(GlobalRegistry, FailedReportWriteIsFatalStop) {
  EXPECT_EXIT(child([] {
                clear_locale_environment();
                if (!add_resource_locked("en", "hello = Hello, {$name}!\n").ok()) {
                  return std::string("add");
                }
                ::close(STDERR_FILENO);
                (void)get_string_locked("hello");
                // Reached only if the lookup returns. child() then exits with 1, which does not
                // match 101.
                return std::string("survived a failed write");
              }),
              ::testing::ExitedWithCode(101), "");
}

// Eight threads add the same two resources, so the repeated adds meet ids that are already
// defined. Their errors are ignored; what counts is that one registry with two bundles and two
// languages remains.
TEST(GlobalRegistry, ConcurrentCallersShareOneRegistry) {
  EXPECT_EXIT(child([] {
                clear_locale_environment();
                ::setenv("LANG", "ru_RU.UTF-8", 1);
                std::vector<std::thread> threads;
                // Sized before the threads start, so the vector never reallocates and each thread
                // writes to its own element.
                std::vector<std::string> results(8);
                for (std::size_t i = 0; i < results.size(); ++i) {
                  // The index is captured by value because the loop goes on changing it while the
                  // thread runs.
                  threads.emplace_back([i, &results] {
                    (void)add_resource_locked("en", kEnglishResource);
                    (void)add_resource_locked("ru", kRussianResource);
                    results[i] = get_string_locked("user_name_field");
                  });
                }
                // All writes to results must be finished before they are read below.
                for (std::thread& thread : threads) thread.join();
                // Keeps the registry locked until the body returns, so both sizes are read under
                // one lock.
                const LockedRegistry registry = global_registry();
                if (registry->bundles.size() != 2 || registry->languages.size() != 2) {
                  return std::string("not one registry");
                }
                for (const std::string& result : results) {
                  if (result != "User name" && result != "Имя пользователя") return "odd result " + result;
                }
                return std::string();
              }),
              ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
}  // namespace kwm::l10n
