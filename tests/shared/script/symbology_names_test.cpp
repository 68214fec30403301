/*
 * Checks the symbology name table in both directions: an identifier gives one shown name, while
 * several names or aliases may lead back to the same identifier. A failed lookup gives null in the
 * first direction and 0 in the second.
 */
#include "shared/script/symbology_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(SymbologyNames, TheFirstNameOfAnIdentifierIsTheOneShown) {
  struct Case {
    int value;
    const char* name;
  } cases[] = {{48, "UPCE0"},  {55, "CODE 39"},     {56, "D 2 OF 5"}, {63, "GS1-128"},
               {76, "GS1 DATABAR"}, {122, "MATRIX 2 OF 5"}, {247, "COM PORT"}, {246, "RFID"}};
  for (const Case& c : cases) {
    ASSERT_NE(Symbology_name_from_value(c.value), nullptr) << c.value;
    EXPECT_STREQ(Symbology_name_from_value(c.value), c.name);
  }
}

TEST(SymbologyNames, IdentifiersWithoutANameGiveNone) {
  // Gaps within 0 to 255 give null just as the out-of-range -1 and 1000 do.
  for (int value : {0, 47, 61, 65, 90, 242, 255, -1, 1000})
    EXPECT_EQ(Symbology_name_from_value(value), nullptr) << value;
}

TEST(SymbologyNames, NamesAndAliasesAreFoundIgnoringAsciiCase) {
  struct Case {
    const char* name;
    int value;
  } cases[] = {{"code 128", 60}, {"CODE128", 60}, {"ucc/ean 128", 63}, {"gs1128", 63},
               {"Coupon", 67},   {"rss14", 76},    {"comport", 247},   {"upca", 50},
               {"CODE  128", 0}, {"", 0},          {"CODE 12", 0},     {"UPCA ", 0}};
  // Only letter case is forgiven: a doubled space, a trailing space or the shortened "CODE 12"
  // gives 0.
  for (const Case& c : cases) EXPECT_EQ(Symbology_value_from_name(c.name), c.value) << c.name;
  EXPECT_EQ(Symbology_value_from_name(nullptr), 0);
}

TEST(SymbologyNames, TheTableHoldsOneHundredAndSixDistinctNames) {
  int count = 0;
  const SymbologyName* table = Symbology_name_table(&count);
  ASSERT_EQ(count, 106);
  std::set<std::string> names;
  for (int i = 0; i < count; ++i) names.insert(table[i].name);
  // A repeated name would collapse in the set and leave fewer than 106; the set compares case,
  // unlike the lookup.
  EXPECT_EQ(names.size(), 106u);
}

}  // namespace
