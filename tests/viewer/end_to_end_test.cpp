// Runs the built kwm-license binary and compares both streams and the exit status byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "run_process.hpp"
#include "stored_zip.hpp"
#include "support/address_limit.hpp"

namespace {

using kwm::testing::ProcessOptions;
using kwm::testing::ProcessResult;

// Handed to execve, which does not search PATH, so the build must define the macro as a string
// literal holding a usable path.
const std::string kProgram = KWM_LICENSE_BINARY;

// Values are written in a form other than the printed one, so that each conversion shows: hid is
// lower case, lid has braces and capitals, and the metrics are neither sorted nor in one case. The
// ß in product_code shows that upper-casing touches ASCII letters alone: "straße" must come out as
// "STRAßE".
const std::string kFullRecord =
    "hid = \"ab-12-cd\"\n"
    "system_uuid = \"4c4c4544-0042-3510-8052-b4c04f4e4b31\"\n"
    "lid = \"{6F9619FF-8B86-D011-B42D-00C04FC964FF}\"\n"
    "license_start = \"2024-01-05\"\n"
    "support_start = \"2024-01-05\"\n"
    "support_stop = \"2025-03-05\"\n"
    "user_name = \"John Smith\"\n"
    "user_code = \"U-1\"\n"
    "product_name = \"Product\"\n"
    "product_code = \"straße\"\n"
    "bargain_code = \"D-7\"\n"
    "major_release = 1\n"
    "minor_release = 5\n"
    "edition = \"pro\"\n"
    "license_type = \"commercial\"\n"
    "product_type = \"server\"\n"
    "valid_thru = inf\n"
    "\n"
    "[metrics]\n"
    "ram = 16\n"
    "cpu = 4\n"
    "Cpu_Cores = 8\n"
    "users = inf\n"
    "zero = 0\n";

// What kFullRecord must print. Dates turn from 2024-01-05 into 05-01-2024, major_release 1 and
// minor_release 5 join into 1.5, and inf becomes UNLIMITED while 0 stays 0. Metrics are
// upper-cased and sorted by name, so ram, first in the record, is printed third. The license type
// and the product name keep their case.
const std::string kFullSummaryEnglish =
    "License ID: 6f9619ff-8b86-d011-b42d-00c04fc964ff\n"
    "Hardware ID (HID): AB-12-CD\n"
    "System UUID: 4C4C4544-0042-3510-8052-B4C04F4E4B31\n"
    "License start date: 05-01-2024\n"
    "Tech support start date: 05-01-2024\n"
    "Tech support stop date: 05-03-2025\n"
    "User name: John Smith\n"
    "User code: U-1\n"
    "Product name: Product\n"
    "Product code: STRAßE\n"
    "Deal code: D-7\n"
    "Major release number: 1.5\n"
    "Edition: PRO\n"
    "License type: commercial\n"
    "List of license metrics\n"
    "\tCPU: 4\n"
    "\tCPU_CORES: 8\n"
    "\tRAM: 16\n"
    "\tUSERS: UNLIMITED\n"
    "\tZERO: 0\n"
    "Product type: SERVER\n"
    "License valid until date: UNLIMITED\n";

// Only the labels are translated; the values, UNLIMITED and the date layout included, match the
// English summary. A change to how a value is printed has to be made in both constants.
const std::string kFullSummaryRussian =
    "Идентификатор лицензии: 6f9619ff-8b86-d011-b42d-00c04fc964ff\n"
    "Идентификатор аппаратного обеспечения (HID): AB-12-CD\n"
    "Идентификатор системы (UUID): 4C4C4544-0042-3510-8052-B4C04F4E4B31\n"
    "Дата начала действия лицензии: 05-01-2024\n"
    "Дата начала срока тех. поддержки: 05-01-2024\n"
    "Дата окончания срока тех. поддержки: 05-03-2025\n"
    "Имя пользователя: John Smith\n"
    "Код пользователя: U-1\n"
    "Имя продукта: Product\n"
    "Код продукта: STRAßE\n"
    "Код сделки: D-7\n"
    "Номер релиза: 1.5\n"
    "Редакция: PRO\n"
    "Тип лицензии: commercial\n"
    "Список лицензионных метрик\n"
    "\tCPU: 4\n"
    "\tCPU_CORES: 8\n"
    "\tRAM: 16\n"
    "\tUSERS: UNLIMITED\n"
    "\tZERO: 0\n"
    "Тип продукта: SERVER\n"
    "Дата окончания действия лицензии: UNLIMITED\n";

// The record is stored under the entry name license.toml whatever the name argument says; that one
// only names the file on disk.
std::string package_with(const std::string& name, const std::string& record) {
  return kwm::testing::write_temp_file(name + ".zip", kwm::testing::stored_zip({{"license.toml", record}}));
}

// The environment given here is all the program gets. With the default empty list it has no LANG
// or LC_ALL, so a test does not depend on the locale of the shell that runs it.
ProcessResult run(std::vector<std::string> args, std::vector<std::string> environment = {}) {
  ProcessOptions options;
  options.argv.push_back("kwm-license");
  for (auto& arg : args) options.argv.push_back(std::move(arg));
  options.environment = std::move(environment);
  return kwm::testing::run_process(kProgram, options);
}

// With no variables set the program falls back to English.
TEST(EndToEnd, EnglishSummary) {
  const auto result = run({"-p", package_with("full", kFullRecord)});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, kFullSummaryEnglish);
  EXPECT_EQ(result.status, 0);
}

TEST(EndToEnd, RussianSummary) {
  const auto result = run({"-p", package_with("full-ru", kFullRecord)}, {"LANG=ru_RU.UTF-8"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, kFullSummaryRussian);
  EXPECT_EQ(result.status, 0);
}

// Which language the environment chooses, seen through the first summary label.
TEST(EndToEnd, LanguageFromEnvironment) {
  struct Case {
    std::vector<std::string> environment;
    bool russian;
  };
  // The rows fix an order of precedence. LC_ALL beats LANG, even when it is set but empty, which
  // gives English. HTTP_ACCEPT_LANGUAGE also comes before LANG, but "ru;q=0.9" is passed over and
  // LANG decides, whereas an empty value ends the search with English. LC_MESSAGES and LANGUAGE on
  // their own have no effect. Letter case does not matter, "rus" counts as Russian while "r" does
  // not, and a value that is not valid UTF-8 gives English.
  const Case cases[] = {
      {{}, false},
      {{"LANG=ru_RU.UTF-8"}, true},
      {{"LANG=ru_UA.KOI8-U"}, true},
      {{"LANG=ru"}, true},
      {{"LANG=de_DE.UTF-8"}, false},
      {{"LANG=C"}, false},
      {{"LANG=POSIX"}, false},
      {{"LANG=C.UTF-8"}, false},
      {{"LC_ALL=ru_RU.UTF-8", "LANG=en_US.UTF-8"}, true},
      {{"LC_ALL=", "LANG=ru_RU.UTF-8"}, false},
      {{"LC_MESSAGES=ru_RU.UTF-8"}, false},
      {{"LANGUAGE=ru"}, false},
      {{"HTTP_ACCEPT_LANGUAGE=ru", "LANG=en_US.UTF-8"}, true},
      {{"HTTP_ACCEPT_LANGUAGE=ru;q=0.9", "LANG=en_US.UTF-8"}, false},
      {{"HTTP_ACCEPT_LANGUAGE=ru;q=0.9", "LANG=ru_RU.UTF-8"}, true},
      {{"HTTP_ACCEPT_LANGUAGE=", "LANG=ru_RU.UTF-8"}, false},
      {{"LANG=r"}, false},
      {{"LANG=rus"}, true},
      {{"LANG=RU_RU"}, true},
      {{"LANG=ru_RU.\xff"}, false},
  };
  const std::string package = package_with("language", kFullRecord);
  for (const auto& c : cases) {
    // Names the failing row by its variables; it is empty for the row without any.
    std::string description;
    for (const auto& variable : c.environment) description += variable + " ";
    const auto result = run({"-p", package}, c.environment);
    EXPECT_EQ(result.status, 0) << description;
    EXPECT_EQ(result.err, "") << description;
    EXPECT_EQ(result.out, c.russian ? kFullSummaryRussian : kFullSummaryEnglish) << description;
  }
}

TEST(EndToEnd, OptionalLinesAndValueForms) {
  // Values at the edges of what is accepted. The hid, system_uuid and support_stop keys are left
  // out, 4294967295 is the largest 32-bit unsigned number, the lid has no hyphens and the metrics
  // table is empty.
  const std::string record =
      "license_start = \"-262144-01-01\"\n"
      "support_start = \"+10000-01-01\"\n"
      "user_name = \"a\"\nuser_code = \"b\"\nproduct_name = \"c\"\nproduct_code = \"d\"\n"
      "bargain_code = \"e\"\nmajor_release = 4294967295\nminor_release = 0\nedition = \"f\"\n"
      "license_type = \"g\"\nproduct_type = \"h\"\nvalid_thru = \"-1-12-31\"\nmetrics = {}\n"
      "lid = \"00000000000000000000000000000000\"\n";
  const auto result = run({"-p", package_with("optional", record)});
  EXPECT_EQ(result.err, "");
  // Absence shows in two ways: the hardware ID and the system UUID keep their label with nothing
  // after it, while both support dates lose the whole line, even though support_start is given as
  // year +10000. The start date in year -262144 keeps its label but prints no date. Year -1 is
  // padded to four digits after its sign, hence "31-12--0001", and empty metrics leave just the
  // heading.
  EXPECT_EQ(result.out,
            "License ID: 00000000-0000-0000-0000-000000000000\n"
            "Hardware ID (HID): \n"
            "System UUID: \n"
            "License start date: \n"
            "User name: a\n"
            "User code: b\n"
            "Product name: c\n"
            "Product code: D\n"
            "Deal code: e\n"
            "Major release number: 4294967295.0\n"
            "Edition: F\n"
            "License type: g\n"
            "List of license metrics\n"
            "Product type: H\n"
            "License valid until date: 31-12--0001\n");
  EXPECT_EQ(result.status, 0);
}

TEST(EndToEnd, GeneratedLicenseIdDiffersBetweenRuns) {
  // Without a lid key the program has to make up an id itself.
  const std::string record =
      "license_start = \"5-01-01\"\nuser_name = \"a\"\nuser_code = \"b\"\nproduct_name = \"c\"\n"
      "product_code = \"d\"\nbargain_code = \"e\"\nmajor_release = 1\nminor_release = 2\n"
      "edition = \"f\"\nlicense_type = \"g\"\nproduct_type = \"h\"\nvalid_thru = \"2024-3-5\"\n"
      "[metrics]\n";
  // Both runs read the same file, so a difference between them cannot come from the input.
  const std::string package = package_with("generated", record);
  const auto first = run({"-p", package});
  const auto second = run({"-p", package});
  // The fixed 4 and the [89ab] are the version and variant marks of a random UUID. In this regex
  // grammar [^] also matches newlines, which a dot does not, so [^]* can span the lines in
  // between. The dates also check unpadded input: "5-01-01" prints as 01-01-0005 and "2024-3-5" as
  // 05-03-2024.
  const std::regex pattern(
      "License ID: [0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\n"
      "Hardware ID \\(HID\\): \nSystem UUID: \nLicense start date: 01-01-0005\n[^]*"
      "License valid until date: 05-03-2024\n");
  EXPECT_TRUE(std::regex_match(first.out, pattern)) << first.out;
  EXPECT_TRUE(std::regex_match(second.out, pattern)) << second.out;
  // The label "License ID: " takes 12 characters and the UUID 36, so the first 48 hold exactly the
  // id.
  EXPECT_NE(first.out.substr(0, 48), second.out.substr(0, 48));
}

TEST(EndToEnd, ErrorReports) {
  struct Case {
    const char* name;
    std::vector<std::string> environment;
    std::string record;  // empty: the path names no file
    std::string err;
  };
  // Russian changes the heading alone; "Caused by" and the causes stay in English. A missing key
  // has no position of its own, so the parser's message points at the first line of the record.
  // That report ends in two newlines, the others in one.
  const Case cases[] = {
      {"missing file", {}, "",
       "Unexpected error!: Input/output error\nCaused by:\n  -> No such file or directory (os error 2)\n"},
      {"missing file, Russian", {"LANG=ru_RU.UTF-8"}, "",
       "Произошла неожиданная ошибка!: Input/output error\nCaused by:\n"
       "  -> No such file or directory (os error 2)\n"},
      {"record with a missing key", {},
       "major_release = 1\nminor_release = 2\n",
       "Unexpected error!: License file parse error\nCaused by:\n"
       "  -> Unable to read Toml as license data\n"
       "  -> TOML parse error at line 1, column 1\n"
       "  |\n"
       "1 | major_release = 1\n"
       "  | ^^^^^^^^^^^^^^^^^\n"
       "missing field `license_start`\n\n"},
  };
  for (const auto& c : cases) {
    // The directory in this path does not exist, so opening fails with error 2 before any archive
    // code can matter.
    const std::string path =
        c.record.empty() ? "/nonexistent/kwm-license-e2e/license.zip" : package_with("error", c.record);
    const auto result = run({"-p", path}, c.environment);
    // A package that fails to load must leave standard output empty, without a partial summary.
    EXPECT_EQ(result.out, "") << c.name;
    EXPECT_EQ(result.err, c.err) << c.name;
    EXPECT_EQ(result.status, 1) << c.name;
  }
}

TEST(EndToEnd, NotAnArchive) {
  // The content is a valid record, so the missing ZIP container is the one reason to fail. EOCD is
  // the end of central directory record, which a ZIP reader looks for first.
  const auto path = kwm::testing::write_temp_file("plain.toml", kFullRecord);
  const auto result = run({"-p", path});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "Unexpected error!: License file parse error\nCaused by:\n"
            "  -> Unable to unpack data from archive\n"
            "  -> invalid Zip archive: Could not find EOCD\n");
  EXPECT_EQ(result.status, 1);
}

// Files that cannot be read by position end with the reader's error at once; none of them may
// make opening wait (a FIFO without a writer would wait for one).
TEST(EndToEnd, SpecialFilesEndWithoutWaiting) {
  // The part all three cases share; each appends the system error of its own file type.
  const std::string unpack_error =
      "Unexpected error!: License file parse error\nCaused by:\n"
      "  -> Unable to unpack data from archive\n"
      "  -> i/o error\n";
  // Used just to obtain a path. The regular file has to go before mkfifo, which fails with EEXIST
  // when the name is taken.
  const std::string fifo = kwm::testing::write_temp_file("fifo", "");
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string directory = fifo + ".d";
  ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
  struct Case {
    const char* name;
    std::string path;
    bool with_writer;
    std::string err;
  };
  // A FIFO cannot seek (error 29), with or without a writer. A directory can be opened for
  // reading, but reading from it fails with error 21.
  const Case cases[] = {
      {"FIFO without a writer", fifo, false, unpack_error + "  -> Illegal seek (os error 29)\n"},
      {"FIFO with a writer", fifo, true, unpack_error + "  -> Illegal seek (os error 29)\n"},
      {"directory", directory, false, unpack_error + "  -> Is a directory (os error 21)\n"},
  };
  for (const Case& c : cases) {
    // Opened for reading and writing, a FIFO open neither waits nor lacks a writer.
    const int writer = c.with_writer ? ::open(c.path.c_str(), O_RDWR | O_CLOEXEC) : -1;
    // Built by hand because run() offers no time limit; 20 seconds replace the default of 60.
    ProcessOptions options;
    options.argv = {"kwm-license", "-p", c.path};
    options.time_limit = std::chrono::seconds(20);
    const auto result = kwm::testing::run_process(kProgram, options);
    // Closed after the program has ended, so that the FIFO has a writer for the whole run.
    if (writer >= 0) ::close(writer);
    // An open that waits would end here, since run_process kills the program at the limit and sets
    // this flag.
    EXPECT_FALSE(result.timed_out) << c.name;
    EXPECT_EQ(result.out, "") << c.name;
    EXPECT_EQ(result.err, c.err) << c.name;
    EXPECT_EQ(result.status, 1) << c.name;
  }
  ::unlink(fifo.c_str());
  ::rmdir(directory.c_str());
}

// Memory running out while a package is read ends with the error chain of the stage it ran out
// in, never with an abort.
TEST(EndToEnd, OutOfMemoryEndsWithTheErrorChain) {
  // GTEST_SKIP returns from the test, so nothing below runs where address limits cannot be used.
  if (!kwm::test_support::kAddressLimitUsable) GTEST_SKIP() << kwm::test_support::kAddressLimitSkip;
  constexpr std::size_t kLimit = std::size_t{24} << 20;
  const std::string prefix = "Unexpected error!: License file parse error\nCaused by:\n";
  const std::string out_of_memory = "  -> out of memory\n";
  // A central directory whose names alone outgrow the limit.
  std::vector<std::pair<std::string, std::string>> many_entries;
  // The number in front keeps the names distinct. Together they hold 24,988,890 bytes, and the
  // program's own code, libraries and stack count towards the cap of 25,165,824 bytes as well.
  for (int i = 0; i < 40000; ++i) many_entries.emplace_back(std::to_string(i) + std::string(620, 'n'), "");
  // With a valid record present, lack of memory remains the one reason for the case to fail.
  many_entries.emplace_back("license.toml", kFullRecord);
  // A record whose text fits, but not its parsed values.
  std::string many_values = kFullRecord + "[arrays]\nvalues = [";
  while (many_values.size() < (std::size_t{3} << 19)) many_values += "1,";
  // The comma the loop leaves at the end is allowed in a TOML array. 3 << 19 is 1.5 MiB, which at
  // two bytes a value makes about 786,000 values.
  many_values += "]\n";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;
    std::string err;
  };
  // Each case runs out at a different step, and the second line of the chain tells which stage
  // reports it: opening is an unpacking error, while reading and parsing share one message. The 28
  // MiB of '#' form a TOML comment, so that record would be valid if it fitted.
  const Case cases[] = {
      {"opening an archive of many entries", many_entries,
       prefix + "  -> Unable to unpack data from archive\n  -> i/o error\n" + out_of_memory},
      {"reading a large entry", {{"license.toml", kFullRecord + std::string(std::size_t{28} << 20, '#')}},
       prefix + "  -> I/O error while reading packed data file\n" + out_of_memory},
      {"parsing a record of many values", {{"license.toml", many_values}},
       prefix + "  -> I/O error while reading packed data file\n" + out_of_memory},
  };
  for (const Case& c : cases) {
    const std::string path = kwm::testing::write_temp_file("memory.zip", kwm::testing::stored_zip(c.entries));
    ProcessOptions options;
    options.argv = {"kwm-license", "-p", path};
    // The cap is set in the child process, so this test can build archives larger than it.
    options.address_space_limit = kLimit;
    const auto result = kwm::testing::run_process(kProgram, options);
    ::unlink(path.c_str());
    EXPECT_EQ(result.out, "") << c.name;
    EXPECT_EQ(result.err, c.err) << c.name;
    EXPECT_EQ(result.status, 1) << c.name;
  }
}

// Whatever the cap, a run ends with the summary, the error chain or the fixed out-of-memory
// line, and exit status 0 or 1; the caps cover running out while the package is read as well
// as later, while the long name is printed.
TEST(EndToEnd, NoAddressSpaceCapEndsInAnAbort) {
  if (!kwm::test_support::kAddressLimitUsable) GTEST_SKIP() << kwm::test_support::kAddressLimitSkip;
  // At 6 MiB the name alone exceeds the smallest cap of 4 MiB tried below.
  const std::string name(std::size_t{6} << 20, 'J');
  // Replaces the first occurrence. The text must contain it: otherwise find returns npos and
  // replace throws std::out_of_range.
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  // The quotes are part of the search text, so the replacement puts them back to keep the TOML
  // string closed.
  const std::string package =
      package_with("long-name", replaced(kFullRecord, "\"John Smith\"", "\"" + name + "\""));
  const std::string summary = replaced(kFullSummaryEnglish, "John Smith", name);
  const std::string prefix = "Unexpected error!: License file parse error\nCaused by:\n";
  // The last entry is the whole error output when memory runs out where no error chain is built;
  // it has neither heading nor causes.
  const std::vector<std::string> failures = {
      prefix + "  -> Unable to unpack data from archive\n  -> i/o error\n  -> out of memory\n",
      prefix + "  -> I/O error while reading packed data file\n  -> out of memory\n",
      "kwm-license: out of memory\n",
  };
  // Tries 4, 6, 8 and so on up to 40 MiB, 19 runs in all, so that memory runs out at different
  // points of the program.
  for (std::size_t limit = std::size_t{4} << 20; limit <= (std::size_t{40} << 20); limit += std::size_t{2} << 20) {
    ProcessOptions options;
    options.argv = {"kwm-license", "-p", package};
    options.address_space_limit = limit;
    const auto result = kwm::testing::run_process(kProgram, options);
    const std::string label = "cap of " + std::to_string(limit >> 20) + " MiB";
    // An assertion, so that one hang ends the sweep instead of costing the time limit again at
    // each further cap.
    ASSERT_FALSE(result.timed_out) << label;
    if (result.status == 0) {
      EXPECT_EQ(result.err, "") << label;
      // Compared inside EXPECT_TRUE because EXPECT_EQ would print both multi-megabyte texts on a
      // mismatch.
      EXPECT_TRUE(result.out == summary) << label;
    } else {
      // A death by signal, such as an abort, arrives here as -1 and fails.
      EXPECT_EQ(result.status, 1) << label;
      EXPECT_NE(std::find(failures.begin(), failures.end(), result.err), failures.end()) << label << ": "
                                                                                        << result.err;
      // Part of the summary may have been written before memory ran out. The comparison gives 0
      // exactly when the output is a prefix of the summary, so an empty output passes too.
      EXPECT_EQ(summary.compare(0, result.out.size(), result.out), 0) << label << ": output not a part of the summary";
    }
  }
}

TEST(EndToEnd, CommandLine) {
  const auto missing = run({});
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "Required option not provided:\n\t--license-path\n\nRun kwm-license --help for more information.\n");
  EXPECT_EQ(missing.status, 1);

  // -V takes precedence over -p: the path that does not exist is not reported.
  for (const auto& args : {std::vector<std::string>{"-V"}, std::vector<std::string>{"-V", "-p", "/nonexistent"}}) {
    const auto version = run(args);
    // The 40 hex digits are matched by shape, not by value.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("kwm-license 1\\.5\\.3 [0-9a-f]{40}\n"))) << version.out;
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.status, 0);
  }

  const auto help = run({"--help"});
  // Searching backwards from position 0 can match at the start alone, which makes this a prefix
  // test. The help text between its first line and the two closing newlines is left open.
  EXPECT_EQ(help.out.rfind("Usage: kwm-license [-V] [-p <license-path>]\n", 0), 0u) << help.out;
  EXPECT_EQ(help.out.substr(help.out.size() - 2), "\n\n");
  EXPECT_EQ(help.status, 0);

  const auto unknown = run({"-x"});
  EXPECT_EQ(unknown.err, "Unrecognized argument: -x\n\nRun kwm-license --help for more information.\n");
  EXPECT_EQ(unknown.status, 1);
}

TEST(EndToEnd, ClosedStandardOutputIsReplacedByDevNull) {
  ProcessOptions closed;
  closed.argv = {"kwm-license", "-p", package_with("closed-stdout", kFullRecord)};
  // With descriptor 1 free, the next file the program opens would get that number, and the summary
  // would be written to it. Status 0 and an empty error stream show that printing still went
  // through.
  closed.close_stdout = true;
  const auto result = kwm::testing::run_process(kProgram, closed);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

TEST(EndToEnd, FailedWriteIsFatal) {
  ProcessOptions closed;
  closed.argv = {"kwm-license", "-V"};
  // The reading end is closed before the program starts, so its first write fails with EPIPE.
  // Status 101 also shows that SIGPIPE did not kill it, which would be reported as -1.
  closed.close_stdout_reader = true;
  const auto broken_pipe = kwm::testing::run_process(kProgram, closed);
  EXPECT_EQ(broken_pipe.status, 101);
  // Searched for rather than compared, because the text around this message is left open.
  EXPECT_NE(broken_pipe.err.find("failed printing to stdout: Broken pipe (os error 32)"), std::string::npos)
      << broken_pipe.err;

  ProcessOptions full;
  full.argv = {"kwm-license", "-p", package_with("full-dev", kFullRecord)};
  // On Linux this device accepts being opened but fails each write with ENOSPC, so the error
  // appears at printing, after the package was read.
  full.stdout_path = "/dev/full";
  const auto no_space = kwm::testing::run_process(kProgram, full);
  EXPECT_EQ(no_space.status, 101);
  EXPECT_NE(no_space.err.find("failed printing to stdout: No space left on device (os error 28)"),
            std::string::npos)
      << no_space.err;
}

}  // namespace
