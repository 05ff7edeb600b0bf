/*
 * Checks how a bundled firmware image is found, accepted and compared with the version on a
 * device. The loading tests write an image and a manifest into a temporary folder and read them
 * back through loadBundled, which gives nothing unless the two agree. The rest cover the
 * manifest's JSON form, the choice between the install and build folders, and the comparison that
 * decides whether a device can be updated.
 */
#include "firmware/firmware_manifest.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/json_decoding.h"
#include "base/json_value.h"
#include "firmware/firmware_comparison.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

// SHA-256 digests of the images "abc", "abcd" and the empty one, in lower-case hex.
constexpr const char* kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr const char* kAbcd = "88d4266fd4e6338d13b845fcf289579d209c897823b9217da3e161936f031589";
constexpr const char* kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

void write(const std::filesystem::path& path, std::string_view bytes) {
    // The stream below would not create missing folders itself. It is a temporary, so the file is
    // flushed and closed before write returns.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The size goes in without quotes, so a caller can pass 3.5 or a quoted "3" to give it the wrong
// form. The extra text must bring its own leading comma; an empty one leaves crc32 out.
std::string manifestText(std::string_view size, std::string_view sha256,
                         std::string_view extra = R"(, "crc32": 891568578)") {
    return std::string(R"({"version": "0.6.1", "size": )") + std::string(size) +
           R"(, "sha256": ")" + std::string(sha256) + "\"" + std::string(extra) + "}";
}

std::string upper(std::string text) {
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

struct LoadCase {
    const char* name;
    std::string image;
    std::optional<std::string> manifest;  // none: no manifest.json
    bool loads;
};

TEST(BundledFirmware, LoadsOnlyAnImageMatchingItsManifest) {
    // The "abcd" case carries that image's own digest, so only the size of 3 can refuse it. The
    // same image loads with crc32 891568578 and with 1: the key must be present and fit 32 bits,
    // but loading does not compare it with the image. 4294967296 is 2 to the 32nd, one past the
    // largest value that fits.
    const LoadCase cases[] = {
        {"lower-case digest", "abc", manifestText("3", kAbc), true},
        {"upper-case digest", "abc", manifestText("3", upper(kAbc)), true},
        {"empty image", "", manifestText("0", kEmpty), true},
        {"other keys ignored", "abc", manifestText("3", kAbc, R"(, "crc32": 1, "notes": [1])"), true},
        {"one byte more than size", "abcd", manifestText("3", kAbcd), false},
        {"one byte less than size", "ab", manifestText("3", kAbc), false},
        {"other digest", "abd", manifestText("3", kAbc), false},
        {"digest of 63 digits", "abc", manifestText("3", std::string(kAbc).substr(1)), false},
        {"no crc32", "abc", manifestText("3", kAbc, ""), false},
        {"negative crc32", "abc", manifestText("3", kAbc, R"(, "crc32": -1)"), false},
        {"crc32 past 32 bits", "abc", manifestText("3", kAbc, R"(, "crc32": 4294967296)"), false},
        {"size as text", "abc", manifestText("\"3\"", kAbc), false},
        {"fractional size", "abc", manifestText("3.5", kAbc), false},
        {"version as number", "abc",
         R"({"version": 1, "size": 3, "sha256": ")" + std::string(kAbc) + R"(", "crc32": 0})", false},
        {"not JSON", "abc", "{\"version\": ", false},
        {"no manifest", "abc", std::nullopt, false},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so no manifest from an earlier one is left for the case that
        // has none.
        TempDir dir;
        write(dir.path() / "tarn.bin", c.image);
        if (c.manifest) write(dir.path() / "manifest.json", *c.manifest);
        auto loaded = loadBundled(dir.path());
        ASSERT_EQ(loaded.has_value(), c.loads) << c.name;
        if (!loaded) continue;
        EXPECT_EQ(std::string(loaded->image.begin(), loaded->image.end()), c.image) << c.name;
        EXPECT_EQ(loaded->manifest.version, "0.6.1") << c.name;
    }
}

TEST(BundledFirmware, NeedsTheImageBesideTheManifest) {
    TempDir dir;
    write(dir.path() / "manifest.json", manifestText("0", kEmpty));
    EXPECT_EQ(loadBundled(dir.path()).has_value(), false);
    EXPECT_EQ(loadBundled(dir.path() / "missing").has_value(), false);
    // An image file of no bytes counts as present, and it matches the manifest's size of 0.
    write(dir.path() / "tarn.bin", "");
    ASSERT_TRUE(loadBundled(dir.path()));
    EXPECT_EQ(loadBundled(dir.path())->manifest,
              (FirmwareManifest{"0.6.1", 0, kEmpty, 891568578}));
}

TEST(FirmwareManifest, WritesItsKeysInOrderAndReadsThemBack) {
    // The crc32 is the largest 32-bit value, which would come back negative if it passed through a
    // signed 32-bit integer.
    const FirmwareManifest manifest{"0.6.1", 10000, kAbc, 4294967295u};
    const JSONValue json = manifest.toJSON();
    ASSERT_TRUE(json.objectValue());
    EXPECT_EQ(json.objectValue()->keys(),
              (std::vector<std::string>{"version", "size", "sha256", "crc32"}));
    EXPECT_EQ(json.objectValue()->value("crc32")->intValue(), 4294967295);
    auto read = FirmwareManifest::fromJSON(json);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, manifest);
}

TEST(BundledFirmwareFolder, PrefersTheInstallThenTheBuildsResources) {
    TempDir dir;
    const auto executable = dir.path() / "prefix" / "bin" / "Tarn";
    const auto installed = dir.path() / "prefix" / "share" / "tarn" / "Firmware";
    const auto built = dir.path() / "prefix" / "bin" / "resources" / "Firmware";
    // Neither folder exists yet, so the install path is also the answer when nothing is found.
    EXPECT_EQ(bundledFirmwareFolder(executable), installed);
    std::filesystem::create_directories(built);
    EXPECT_EQ(bundledFirmwareFolder(executable), built);
    std::filesystem::create_directories(installed);
    EXPECT_EQ(bundledFirmwareFolder(executable), installed);
}

struct CompareCase {
    const char* device;
    std::optional<std::string> bundled;  // the manifest's version; none: no manifest
    FirmwareComparison expected;
};

TEST(FirmwareComparison, TellsWhetherTheDeviceCanBeUpdated) {
    using enum FirmwareComparison::Kind;
    // Versions compare number by number: 1.10 is newer than 1.9, and 1.2 equals 1.2.0. A prefix
    // and leading zeros are dropped, so fw-0.1.07 is reported as 0.1.7, while 0.2 keeps its two
    // parts. Devices on 0.1 need a serial flash; those on 0.2 can update. The bundled version is
    // judged first: 1.2.3-rc1 against an empty version gives nothingBundled, not unknown.
    const CompareCase cases[] = {
        {"0.1.9", "0.3.0", {needsSerialFlash, "0.1.9", "0.3.0"}},
        {"fw-0.1.07", "v0.3.00", {needsSerialFlash, "0.1.7", "0.3.0"}},
        {"0.2", "0.3.0", {updateAvailable, "0.2", "0.3.0"}},
        {"0.2.0", "0.6.1", {updateAvailable, "0.2.0", "0.6.1"}},
        {"1.2", "1.2.0", {upToDate}},
        {"1.10", "1.9", {deviceNewer}},
        {"1.2.3-rc1", "1.2.3", {unknown}},
        {"", "1.2.3", {unknown}},
        {"1.2.3-rc1", "", {nothingBundled}},
        {"0.1.0", "", {nothingBundled}},
        {"0.1.0", "beta", {nothingBundled}},
        {"0.1.0", std::nullopt, {nothingBundled}},
    };
    for (const auto& c : cases) {
        std::optional<FirmwareManifest> manifest;
        // Only the version varies between cases; the size, digest and crc32 are fillers.
        if (c.bundled) manifest = FirmwareManifest{*c.bundled, 0, kEmpty, 0};
        const auto result = FirmwareComparison::compare(c.device, manifest);
        EXPECT_EQ(result, c.expected)
            << c.device << " against " << c.bundled.value_or("(none)") << ": "
            << static_cast<int>(result.kind) << " " << result.from << " " << result.to;
    }
}

}  // namespace
}  // namespace tarn
