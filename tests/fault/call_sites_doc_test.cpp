// docs/call-sites.md and the source cannot drift apart: the addresses of
// its first table are exactly the call sites that the program's steps
// (src/notice/call_sites.h) and the close-down of channel 1
// (src/runtime/file_channel.cpp) pass to the report, and its table of
// errors names no other address.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "fault_support.h"

namespace {

// The addresses BBBB:OOOO of every "CallSite kName{0xBBBB, 0xOOOO}" in a
// source file.
std::set<std::string> CallSitesIn(const std::string& relative_path) {
  std::ifstream in(std::string(GONGWISE_SOURCE_DIR) + "/" + relative_path);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string source = text.str();
  std::set<std::string> sites;
  const std::string opening = "CallSite ";
  for (std::size_t at = source.find(opening); at != std::string::npos;
       at = source.find(opening, at + 1)) {
    const std::size_t brace = source.find("{0x", at);
    const std::size_t comma = source.find(", 0x", brace);
    if (brace == std::string::npos || comma != brace + 7 ||
        source.find_first_of(";(", at) < brace) {
      continue;
    }
    std::string address = source.substr(brace + 3, 4) + ":" + source.substr(comma + 4, 4);
    for (char& c : address) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    sites.insert(address);
  }
  return sites;
}

TEST(CallSiteDocumentTest, ListsExactlyTheCallSitesOfTheSource) {
  std::set<std::string> in_source = CallSitesIn("src/notice/call_sites.h");
  ASSERT_GE(in_source.size(), 10U) << "src/notice/call_sites.h not read";
  const std::set<std::string> close_down = CallSitesIn("src/runtime/file_channel.cpp");
  ASSERT_EQ(close_down, std::set<std::string>{"0090:0010"});
  in_source.insert(close_down.begin(), close_down.end());
  EXPECT_EQ(fault::ReadCallSiteDocument().addresses, in_source);
}

TEST(CallSiteDocumentTest, ErrorsListedOnlyForItsAddresses) {
  const fault::CallSiteDocument document = fault::ReadCallSiteDocument();
  for (const auto& [address, errors] : document.errors) {
    EXPECT_TRUE(document.addresses.contains(address)) << address;
    EXPECT_FALSE(errors.empty()) << address;
  }
  // Every step can run out of memory.
  for (const std::string& address : document.addresses) {
    EXPECT_TRUE(fault::Lists(document, 7, address)) << address;
    EXPECT_TRUE(fault::Lists(document, 14, address)) << address;
  }
}

}  // namespace
