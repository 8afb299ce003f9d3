/*
 * Checks how one address is picked from a lookup's results: the first IPv6 address wins wherever
 * it stands, otherwise the first address in the list is taken.
 */
#include "net/client.h"

#include <gtest/gtest.h>

namespace kesh {
namespace {

TEST(ClientAddressTest, LookupResultsPreferTheFirstIpv6Address) {
  using boost::asio::ip::make_address;
  struct Case {
    std::vector<const char*> found;
    const char* chosen;
  };
  const std::vector<Case> cases = {
      {{"10.0.0.1", "10.0.0.2", "fd00::5", "fd00::6"}, "fd00::5"},
      {{"fd00::7", "10.0.0.1"}, "fd00::7"},
      {{"10.0.0.3", "10.0.0.4"}, "10.0.0.3"},
      {{"::1"}, "::1"},
  };
  for (const Case& c : cases) {
    std::vector<boost::asio::ip::address> found;
    for (const char* a : c.found) found.push_back(make_address(a));
    auto chosen = Client::PreferIpv6(found);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->to_string(), c.chosen);
  }
  // An empty list gives no value, so callers must test the result before using it.
  EXPECT_FALSE(Client::PreferIpv6({}).has_value());
}

}  // namespace
}  // namespace kesh
