// The key lookup of a section's table.
#include "driver/keytable.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

constexpr KeyDef kDefs[] = {
    Ignore("Alpha"), Comment(";{Group}"), Ignore("Beta"), Ignore("Gamma"), Ignore("BETA"), Ignore("Extra"),
    Ignore("Extra"), Ignore("Delta 12345678"),
};

// A guess of the line before (the entry of the previous line, which the
// lookup tries with the entry after it) never changes what is found: the
// first entry of a name, never a comment, nothing for an unknown key.
TEST(KeyTableTest, AGuessOfThePreviousLineFindsWhatTheLookupFinds) {
    const std::string_view keys[] = {"Alpha", "alpha", "BETA", "beta", "Gamma", "Extra", "Delta 12345678",
                                     "delta 12345679", ";{Group}", "", "Gammas", "Alph"};
    for (bool exactCase : {false, true}) {
        const KeyTable t(kDefs, exactCase);
        EXPECT_EQ(t.find("BETA"), exactCase ? &kDefs[4] : &kDefs[2]);
        EXPECT_EQ(t.find("Extra"), &kDefs[5]);
        EXPECT_EQ(t.find(";{Group}"), nullptr);
        EXPECT_EQ(t.find("alpha"), exactCase ? nullptr : &kDefs[0]);
        for (std::string_view key : keys) {
            EXPECT_EQ(t.find(key, nullptr), t.find(key)) << key;
            for (std::string_view before : keys) {
                const KeyDef* last = t.find(before);
                if (last == nullptr) continue;
                EXPECT_EQ(t.find(key, last), t.find(key)) << key << " after " << before;
            }
        }
    }
}

}  // namespace
