/*
 * Keeps a whole-percent level, the mute flag and the output's name in step with an audio backend.
 * A refresh takes a snapshot, converts it and notifies once if any of the three differs from what
 * is held. Setting a level writes to the backend first and then reads it back, so the published
 * values come from the backend and not from the request. The fake backend stands for the device
 * and records the writes.
 */
#include "media/system_volume.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_volume_backend.h"

namespace tarn {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The volume object owns the backend. The raw pointer only lets a test reach it and is valid as
// long as volume lives. The connection is declared last and so is destroyed first, before the
// signal it is attached to. Its lambda captures this, so a fixture must not be moved.
struct VolumeFixture {
    VolumeFixture() {
        auto owned = std::make_unique<FakeVolumeBackend>();
        backend = owned.get();
        volume = std::make_unique<SystemVolume>(std::move(owned));
        counting = volume->onChange.connect([this] { ++changes; });
    }
    FakeVolumeBackend* backend;
    std::unique_ptr<SystemVolume> volume;
    int changes = 0;
    Connection counting;
};

struct LevelCase {
    std::optional<float> scalar;
    std::optional<int> level;
};
// Halves round up: 0.425 is 42.5 percent and gives 43, and 0.005 gives 1, not 0. A missing scalar
// stays a missing level and does not become 0.
const LevelCase kLevels[] = {
    {0.426f, 43}, {0.424f, 42}, {0.425f, 43}, {1.0f, 100}, {0.0f, 0}, {0.005f, 1}, {std::nullopt, std::nullopt},
};

TEST(SystemVolume, ReadsTheScalarAsAWholePercent) {
    for (const auto& c : kLevels) {
        VolumeFixture f;
        f.volume->level = -1;  // so that every row is a change
        f.backend->current = {.volume = c.scalar, .muted = true, .name = "HDMI"};
        f.volume->refresh();
        EXPECT_EQ(f.volume->level, c.level) << c.scalar.value_or(-1);
        EXPECT_TRUE(f.volume->isMuted);
        EXPECT_EQ(f.volume->outputName, "HDMI");
        // Several fields changed in this refresh, but listeners are called once.
        EXPECT_EQ(f.changes, 1);
    }
}

// Changes are judged on the converted values, not on the raw scalar: 0.401 is still 40 percent.
TEST(SystemVolume, PublishesOnlyRealChanges) {
    VolumeFixture f;
    f.volume->refresh();
    EXPECT_EQ(f.changes, 1);
    f.volume->refresh();
    // A scalar that moved less than half a percent reads as the same level.
    f.backend->current.volume = 0.401f;
    f.volume->refresh();
    EXPECT_EQ(f.changes, 1);
    for (auto change : std::vector<std::function<void(VolumeBackend::Snapshot&)>>{
             [](auto& s) { s.muted = true; },
             [](auto& s) { s.name = "Headphones"; },
             [](auto& s) { s.volume.reset(); },
         }) {
        // Each edit adds to the ones before, so comparing with the count just taken isolates the
        // effect of this one.
        const int before = f.changes;
        change(f.backend->current);
        f.volume->refresh();
        EXPECT_EQ(f.changes, before + 1);
    }
    // A lost server reads as nothing at all.
    f.backend->current = {};
    f.volume->refresh();
    EXPECT_EQ(f.volume->level, std::nullopt);
    EXPECT_FALSE(f.volume->isMuted);
    EXPECT_EQ(f.volume->outputName, "");
}

// The scalar and the mute writes the backend should receive, and the level read back. An empty
// muteSets means the mute was never written.
struct SetLevelCase {
    int percent;
    bool mutedBefore;
    float volumeSet;
    std::vector<bool> muteSets;
    int levelAfter;
};
const SetLevelCase kSetLevels[] = {
    {150, false, 1.0f, {}, 100},
    {-5, true, 0.0f, {}, 0},  // lowering to nothing leaves the mute alone
    {0, true, 0.0f, {}, 0},
    {30, true, 0.3f, {false}, 30},  // raising the volume unmutes
    {30, false, 0.3f, {}, 30},
};

// The percent is clamped to 0..100 before it is divided, so 150 writes 1.0 and -5 writes 0.0.
// Unmuting needs both a level above zero and a mute that is on.
TEST(SystemVolume, SetsAClampedLevelAndReadsItBack) {
    for (const auto& c : kSetLevels) {
        VolumeFixture f;
        f.backend->current.muted = c.mutedBefore;
        f.volume->refresh();
        f.volume->setLevel(c.percent);
        EXPECT_THAT(f.backend->volumeSets, ElementsAre(c.volumeSet)) << c.percent;
        EXPECT_EQ(f.backend->muteSets, c.muteSets) << c.percent;
        EXPECT_EQ(f.volume->level, c.levelAfter) << c.percent;
        EXPECT_EQ(f.volume->isMuted, c.mutedBefore && c.muteSets.empty()) << c.percent;
        // One change from the first refresh and one from setLevel: in the row that also unmutes,
        // the read back comes after both writes, so no half-finished state is published.
        EXPECT_EQ(f.changes, 2) << c.percent;
    }
}

// Without a known level, setLevel returns before any write or read. The mute stays on although 50
// would otherwise have lifted it.
TEST(SystemVolume, SettingALevelWithoutVolumeControlDoesNothing) {
    VolumeFixture f;
    f.backend->current = {.volume = std::nullopt, .muted = true, .name = "HDMI"};
    f.volume->refresh();
    f.backend->current.name = "Renamed";  // a re-read would show it
    f.volume->setLevel(50);
    EXPECT_THAT(f.backend->volumeSets, IsEmpty());
    EXPECT_THAT(f.backend->muteSets, IsEmpty());
    EXPECT_EQ(f.volume->outputName, "HDMI");
    EXPECT_EQ(f.changes, 1);
}

}  // namespace
}  // namespace tarn
