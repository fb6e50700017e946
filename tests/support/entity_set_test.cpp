// The set of entity numbers the per-entity paths test at a glance: members in, others out, and a
// number that cannot be told (a marker made before the entity array is known gets 0) opening the
// set to every entity, so that nothing of the ESP's is ever wrongly left out.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/entity_set.h"

namespace {

struct AddCase {
    const char* name;
    std::vector<int> added;
    std::vector<int> in, out;
};

void PrintTo(const AddCase& c, std::ostream* out) {
    *out << c.name;
}

class EntitySets : public testing::TestWithParam<AddCase> {};

TEST_P(EntitySets, HoldWhatWasAddedAndOpenForANumberThatCannotBeTold) {
    EntitySet set;
    for (int number : GetParam().added)
        set.add(number);
    for (int number : GetParam().in)
        EXPECT_TRUE(set.may_contain(number)) << number;
    for (int number : GetParam().out)
        EXPECT_FALSE(set.may_contain(number)) << number;
}

INSTANTIATE_TEST_SUITE_P(Numbers, EntitySets,
                         testing::Values(AddCase{"Empty", {}, {EntitySet::kCapacity, 5000}, {0, 1, 33, 4095}},
                                         AddCase{"Members", {40, 41}, {40, 41}, {0, 39, 42, 4095}},
                                         AddCase{"UnknownArray", {0}, {1, 40, 4095}, {}},
                                         AddCase{"Negative", {-3}, {1, 40, 4095}, {}},
                                         AddCase{"BeyondTheCapacity", {5000}, {1, 40, 4095}, {}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(EntitySet, ClearedItHoldsNothing) {
    EntitySet set;
    set.add(0);
    set.clear();
    EXPECT_FALSE(set.may_contain(40));
}

}  // namespace
