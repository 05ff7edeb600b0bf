/*
 * Checks that UUID text is read in one strict form and written back in upper case, and that random
 * identifiers carry the version 4 marks.
 */
#include "base/uuid.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace tarn {
namespace {

TEST(UUID, ReadsEitherCaseAndWritesUpperCase) {
    auto uuid = UUID::fromString("6f1b2c3d-4E5F-4a6b-8C7D-9e0f1a2b3c4d");
    ASSERT_TRUE(uuid);
    EXPECT_EQ(uuid->uuidString(), "6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    EXPECT_EQ(uuid->bytes()[0], 0x6F);
    EXPECT_EQ(uuid->bytes()[15], 0x4D);
    EXPECT_EQ(UUID::fromString(uuid->uuidString()), uuid);
    EXPECT_EQ(UUID::fromString("00000000-0000-0000-0000-000000000000")->uuidString(),
              "00000000-0000-0000-0000-000000000000");
}

// The last text starts with a space but drops a digit, so it still has 36 characters: checking the
// length alone would let it in.
TEST(UUID, RefusesOtherForms) {
    for (const char* text :
         {"", "6F1B2C3D4E5F4A6B8C7D9E0F1A2B3C4D", "{6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}",
          "6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4", "6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4DD",
          "6F1B2C3D-4E5F-4A6B-8C7D_9E0F1A2B3C4D", "6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4G",
          "6F1B2C3D4-E5F-4A6B-8C7D-9E0F1A2B3C4D", " 6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4"}) {
        EXPECT_EQ(UUID::fromString(text), std::nullopt) << text;
    }
}

TEST(UUID, RandomIdentifiersAreVersion4AndDistinct) {
    std::unordered_set<UUID> seen;
    for (int i = 0; i < 1000; ++i) {
        UUID uuid = UUID::random();
        // The high half of byte 6 holds the version, and the top two bits of byte 8 are binary 10.
        // Character 14 of the text is that same version digit, after 8 + 1 + 4 + 1 characters.
        EXPECT_EQ(uuid.bytes()[6] >> 4, 4);
        EXPECT_EQ(uuid.bytes()[8] >> 6, 2);
        EXPECT_EQ(uuid.uuidString()[14], '4');
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace tarn
