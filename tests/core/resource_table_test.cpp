/*
 * Checks that a resource table gives distinct ids to values of different types, returns a value
 * only for the type it was stored as, and drops an id once it is taken or closed.
 */
#include "shell/resource_table.h"

#include <gtest/gtest.h>

#include <string>

namespace lomis {
namespace {

TEST(ResourceTable, ResourcesAreKeptByIdAndTypeUntilClosed) {
  ResourceTable table;
  uint32_t text = table.add(std::make_shared<std::string>("offer"));
  uint32_t number = table.add(std::make_shared<int>(7));
  EXPECT_NE(text, number);
  ASSERT_TRUE(table.get<std::string>(text));
  EXPECT_EQ(**table.get<std::string>(text), "offer");
  EXPECT_EQ(table.get<int>(text).error().message, "resource id " + std::to_string(text) + " is invalid");
  // take both returns the value and removes the entry, so the next get on the same id fails.
  EXPECT_EQ(**table.take<int>(number), 7);
  EXPECT_EQ(table.get<int>(number).error().message, "resource id " + std::to_string(number) + " is invalid");
  EXPECT_TRUE(table.close(text));
  EXPECT_EQ(table.close(text).error().message, "resource id " + std::to_string(text) + " is invalid");
  EXPECT_EQ(table.size(), 0u);
}

}  // namespace
}  // namespace lomis
