/*
 * Checks that LampAccessibleName gives words for the three named lamp states and an empty name for
 * every other state value, negative ones included.
 */
#include "app/lamp_name.h"

#include <gtest/gtest.h>

#include "base/lamp.h"

namespace morvel {
namespace {

TEST(LampAccessibleName, EachColourHasItsMeaningInWords) {
  struct Case {
    int State;
    std::string_view Name;
  };
  const Case cases[] = {
      {LampReady, "Ready"},
      {LampWriting, "Writing"},
      {LampTrouble, "Last write failed"},
      {0, ""},
      {1, ""},
      {3, ""},
      {6, ""},
      {-5, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LampAccessibleName(c.State), c.Name) << c.State;
  }
}

}  // namespace
}  // namespace morvel
