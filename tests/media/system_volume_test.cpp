#include "media/system_volume.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

class RecordingBackend : public VolumeBackend {
public:
    void start(std::function<void()>) override {}
    std::optional<int> level() const override { return levelSet; }
    bool isMuted() const override { return muted; }
    std::optional<std::string> outputName() const override { return "Headphones"; }
    void setLevel(int percent) override { levelSet = percent; }
    void setMute(bool m) override { muted = m; }
    std::optional<int> levelSet;
    bool muted = true;
};

TEST(SystemVolume, SettingALevelClampsAndUnmutesAboveZero) {
    auto backend = std::make_unique<RecordingBackend>();
    RecordingBackend& b = *backend;
    SystemVolume volume(std::move(backend));
    volume.setLevel(0);
    EXPECT_EQ(b.levelSet, 0);
    EXPECT_TRUE(b.muted);
    volume.setLevel(140);
    EXPECT_EQ(b.levelSet, 100);
    EXPECT_FALSE(b.muted);
    volume.setLevel(-10);
    EXPECT_EQ(b.levelSet, 0);

    int changes = 0;
    volume.onChange = [&] { ++changes; };
    volume.refresh();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(volume.level, 0);
    EXPECT_EQ(volume.outputName, "Headphones");
}

}  // namespace
}  // namespace tarn
