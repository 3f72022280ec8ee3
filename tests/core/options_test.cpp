// The game program's command line.
#include <gtest/gtest.h>

#include "app/options.h"

namespace app {
namespace {

// Fixes the data home and the home directory, so the expected paths do not depend on the
// environment of whoever runs the tests.
ParseResult parse(std::vector<std::string> args) { return parse_command_line(args, "/xdg", "/home/u"); }

TEST(CommandLine, DefaultsAndEveryFlag) {
  ParseResult none = parse({});
  ASSERT_TRUE(none.options);
  EXPECT_FALSE(none.options->headless);
  // Stands for no frame limit given. It cannot clash with a real value, as 0 and negative counts
  // are refused.
  EXPECT_EQ(none.options->frames, -1);
  EXPECT_EQ(none.options->data_dir, "/xdg/airlock");
  EXPECT_EQ(none.options->service_host, "127.0.0.1");
  EXPECT_EQ(none.options->service_port, 25500);
  EXPECT_FALSE(none.options->service_given);  // the client's own ports, 25500 then 110

  // Covers both spellings of a value, as the next argument and after an equals sign.
  ParseResult all = parse({"--headless", "--frames", "120", "--shot", "out.png", "--data=/tmp/d",
                           "--service", "example.test:110", "--help"});
  ASSERT_TRUE(all.options) << all.error;
  EXPECT_TRUE(all.options->headless);
  EXPECT_EQ(all.options->frames, 120);
  EXPECT_EQ(all.options->shot, "out.png");
  EXPECT_EQ(all.options->data_dir, "/tmp/d");
  EXPECT_EQ(all.options->service_host, "example.test");
  EXPECT_EQ(all.options->service_port, 110);
  EXPECT_TRUE(all.options->service_given);
  EXPECT_TRUE(all.options->help);

  // The brackets separate the colons of an IPv6 address from the one before the port, and are not
  // part of the host. Without them "::1:80" is refused as ambiguous.
  ParseResult v6 = parse({"--service=[::1]:25501"});
  ASSERT_TRUE(v6.options);
  EXPECT_EQ(v6.options->service_host, "::1");
  EXPECT_EQ(v6.options->service_port, 25501);

  // An empty data home falls back to .local/share under the home directory.
  EXPECT_EQ(parse_command_line({}, "", "/home/u").options->data_dir, "/home/u/.local/share/airlock");
}

TEST(CommandLine, BadArgumentsAreRefusedWithAReason) {
  // A frame count must be plain digits above zero, so "12x" and "1e3" fail as a whole and are not
  // read as 12 or 1. A port must lie in 1 to 65535, a service needs both host and port, and a flag
  // such as --headless takes no value.
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},          {"game.ini"},          {"--frames"},         {"--frames", "0"},
      {"--frames", "-3"},   {"--frames", "12x"},   {"--frames", "1e3"},  {"--service", "host"},
      {"--service", ":80"}, {"--service", "h:0"},  {"--service", "h:70000"},
      {"--service", "::1:80"}, {"--shot", ""},     {"--data"},           {"--headless=1"},
  };
  for (const auto& args : cases) {
    ParseResult r = parse(args);
    // A refusal has no options and always a reason, so a caller can test options alone before
    // printing the error.
    EXPECT_FALSE(r.options) << args[0];
    EXPECT_FALSE(r.error.empty()) << args[0];
  }
  EXPECT_NE(parse({"--bogus"}).error.find("--bogus"), std::string::npos);
}

}  // namespace
}  // namespace app
