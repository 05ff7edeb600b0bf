// Firmware updates of the emulated device in virtual time: progress as the
// chunks are acknowledged, the restart and the hello that ends it, every way
// an update fails with its text, abort and telemetry, the transfer ids, and
// the device's other frames held back until the update ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "emulator_link_fixture.h"
#include "support/recording_telemetry_client.h"
#include "support/test_firmware.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using Status = FirmwareUpdater::Status;

// Runs firmware updates against an emulated device on a virtual clock, so waits of many seconds
// pass as soon as the scheduler is advanced. A test links with a bundled image and emulator
// options, starts the update and lets the pending work run. It then compares the collected
// statuses with the frames the device received, the system lines and the telemetry. Failures share
// one parameterised test fed by a table, whose rows alter the setup before linking and may replace
// the plain start with steps of their own.
class FirmwareUpdateTest : public EmulatorLinkTest {
public:
    // The table of failures below reaches these.
    using EmulatorLinkTest::device;
    using EmulatorLinkTest::deviceID;
    using EmulatorLinkTest::services;

    // The firmware is put into the services before linking. The status listener is attached only
    // afterwards, so statuses holds nothing from the linking itself, and clearing the diagnostics
    // last drops what linking left there.
    void linkWith(BundledFirmware firmware, EmulatorOptions options = withFirmware("1.0.0")) {
        services.bundledFirmware = std::move(firmware);
        link(std::move(options));
        published_ = updater().onStatusChange.connect(
            [this] { statuses.push_back(updater().status()); });
        manager().clearDiagnostics();
    }
    FirmwareUpdater& updater() { return manager().firmware(); }
    // Starts and lets the device's answers in.
    void start() {
        // Starting alone does not wait for the device; its answers are handled when the pending
        // work runs. A test that has to step in between calls the updater's start directly.
        updater().start();
        services.scheduler.runPending();
    }
    size_t framesOf(MessageType type) const { return device->received(type).size(); }
    // Whether the shown page was drawn anew after `mark` frames.
    bool drawnSince(size_t mark) const {
        // The mark is a count of frames taken earlier, which makes it the index of the first frame
        // after it. Only a patch that creates node 100 in the current slot counts as a new
        // drawing; text changes and patches for held pages do not.
        const auto& records = device->received();
        for (size_t i = mark; i < records.size(); ++i) {
            const auto* patch = records[i].frame.get<PagePatchPayload>();
            if (!patch || patch->slot != PageSlot::current) continue;
            for (const PatchOp& op : patch->ops) {
                const auto* create = std::get_if<PatchOp::Create>(&op.op);
                if (create && create->id == 100) return true;
            }
        }
        return false;
    }

    std::vector<Status> statuses;

private:
    // Declared after statuses, so it is destroyed before the vector that the connected callback
    // appends to.
    Connection published_;
};

TEST_F(FirmwareUpdateTest, TenThousandBytesGoOutInThreeChunksAndTheDeviceComesBackWithThem) {
    ScopedTelemetry telemetry;
    EmulatorOptions options = withFirmware("1.2");  // comes back as it was: 1.2 is 1.2.0
    options.firmwareMode.comesBack = FirmwareMode::ComesBack::withOldVersion;
    linkWith(testFirmware(10000, "1.2.0"), options);
    start();

    // Each fraction is the acknowledged bytes over the image size: 0, then 4096 and 8192 of 10000,
    // then exactly 1 once the last 1808 bytes are in. The full bar is published before the
    // restart.
    EXPECT_THAT(statuses, ElementsAre(Status(FirmwareUpdater::Updating{0}),
                                      Status(FirmwareUpdater::Updating{4096.0 / 10000}),
                                      Status(FirmwareUpdater::Updating{8192.0 / 10000}),
                                      Status(FirmwareUpdater::Updating{1}),
                                      Status(FirmwareUpdater::Restarting{})));
    std::vector<std::pair<uint32_t, size_t>> chunks;
    // Offsets must follow on without gaps, and only the last chunk may be short: 8192 + 1808 =
    // 10000.
    for (const Frame& f : device->received(MessageType::fwChunk)) {
        const auto& chunk = *f.get<FwChunkPayload>();
        chunks.emplace_back(chunk.offset, chunk.data.size());
    }
    EXPECT_THAT(chunks, ElementsAre(std::pair<uint32_t, size_t>{0, 4096},
                                    std::pair<uint32_t, size_t>{4096, 4096},
                                    std::pair<uint32_t, size_t>{8192, 1808}));
    EXPECT_EQ(framesOf(MessageType::fwEnd), 1u);
    // The chunks' acknowledgements are the update's alone.
    for (const std::string& line : trafficLines())
        EXPECT_THAT(line, Not(::testing::HasSubstr("ack")));

    // After verified the link may drop; the hello of the restarted device ends it.
    services.scheduler.advance(FirmwareMode().restartDelay);
    // The device reports 1.2 while the bundle says 1.2.0. Success here shows that versions are
    // compared by their numbers; comparing the texts would make this a roll back.
    EXPECT_EQ(updater().status(), Status(FirmwareUpdater::Succeeded{"1.2.0"}));
    EXPECT_THAT(systemLines(), ::testing::IsSupersetOf(
                                   {"Updating the device to firmware 1.2.0 (10000 bytes)",
                                    "The device accepted firmware 1.2.0 and is restarting into it",
                                    "Tarn is running firmware 1.2.0"}));
    const auto counts = telemetry.client().counts();
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back().name, "firmware.update");
    EXPECT_EQ(counts.back().attributes,
              (TelemetryTextAttributes{{"result", "succeeded"}, {"to", "1.2.0"}}));
    EXPECT_EQ(telemetry.client().logs().back().message, "Firmware update succeeded");

    // Another start is allowed once it ended; the ids follow one another.
    start();
    const auto begins = device->received(MessageType::fwBegin);
    ASSERT_EQ(begins.size(), 2u);
    EXPECT_EQ(begins[1].get<FwBeginPayload>()->id, begins[0].get<FwBeginPayload>()->id + 1);
}

TEST_F(FirmwareUpdateTest, AStartWhileOneRunsOrWithoutFirmwareDoesNothing) {
    ScopedTelemetry telemetry;
    EmulatorOptions options = withFirmware("1.0.0");
    // A device that stays away leaves the update in its restarting state, so the second start
    // meets one that is still running although every byte has been sent.
    options.firmwareMode.comesBack = FirmwareMode::ComesBack::never;
    linkWith(testFirmware(100), options);
    start();
    ASSERT_EQ(updater().status(), Status(FirmwareUpdater::Restarting{}));
    // Taken before the second start, so that a single extra log or line from it would show.
    const size_t logs = telemetry.client().logs().size();
    const auto lines = systemLines();
    start();
    EXPECT_EQ(framesOf(MessageType::fwBegin), 1u);
    EXPECT_EQ(systemLines(), lines);
    EXPECT_EQ(telemetry.client().logs().size(), logs);

    // A manager whose services were given no firmware stays idle and leaves not even a diagnostics
    // event.
    FakeDeviceServices bare;
    DeviceManager without(bare.make(), false);
    without.firmware().start();
    EXPECT_EQ(without.firmware().status(), Status(FirmwareUpdater::Idle{}));
    EXPECT_TRUE(without.diagnostics().events().empty());
}

TEST_F(FirmwareUpdateTest, IdsWrapFrom65535To0) {
    // The next id is the stored one plus one in 16 bits: 65534 gives 65535, and the start after
    // that gives 0.
    services.lastFirmwareTransferID = 65534;
    EmulatorOptions options = withFirmware("1.0.0");
    // An error answer ends each attempt at once, which is what allows the second start. A failed
    // attempt uses up its id all the same.
    options.firmwareMode.begin = FirmwareMode::BeginAnswer::error;
    linkWith(testFirmware(100), options);
    start();
    start();
    const auto begins = device->received(MessageType::fwBegin);
    ASSERT_EQ(begins.size(), 2u);
    EXPECT_EQ(begins[0].get<FwBeginPayload>()->id, 65535);
    EXPECT_EQ(begins[1].get<FwBeginPayload>()->id, 0);
}

TEST_F(FirmwareUpdateTest, OtherFramesAreDroppedDuringTheUpdateAndThePageRedrawnWhenItFails) {
    linkWith(testFirmware(30000));
    // Without acknowledgements the transfer stays stuck in its chunks, which keeps the update
    // running while other frames are queued.
    device->withholdAcks(EmulatedDevice::ofType(MessageType::fwChunk));
    start();
    ASSERT_TRUE(updater().isUpdating());
    const size_t mark = device->received().size();
    // Both kinds of patch are counted, so a page change sent in either form would be noticed.
    const size_t pages = framesOf(MessageType::pagePatch) + framesOf(MessageType::patch);
    manager().enqueue({Frame{manager().takeSequence(), PatchPayload{{PatchOp::setText(1, "x")}}}});
    manager().refreshScreen();
    services.scheduler.runPending();
    EXPECT_EQ(framesOf(MessageType::pagePatch) + framesOf(MessageType::patch), pages);

    // An acknowledgement may take five seconds, and the limit is checked at intervals, so the
    // failure comes a little after it.
    services.scheduler.advance(5500ms);
    EXPECT_EQ(updater().status(),
              Status(FirmwareUpdater::Failed{
                  "Tarn stopped answering during the update; its firmware is unchanged."}));
    // The patches dropped meanwhile are lost, so the device's page is out of date; only a complete
    // new drawing brings it level again.
    EXPECT_TRUE(drawnSince(mark));
}

// Shared by the rows in which the device falls silent before it has accepted the image.
const char* const kStall = "Tarn stopped answering during the update; its firmware is unchanged.";

// One way an update fails: how the firmware and the device are set up, what
// happens after the start (checking that it has not failed too early), and
// what the user and the reports are told.
struct FailureCase {
    // Ends up in the test's name, so it has to be unique in the table and made of letters and
    // digits.
    const char* name;
    // Called before linking and without a check for null; a row with nothing to change passes the
    // empty function below.
    std::function<void(BundledFirmware&, EmulatorOptions&)> arrange;
    // Null stands for a plain start. Otherwise the row has to start the update itself.
    std::function<void(FirmwareUpdateTest&)> act;
    // Compared in full with the status, the system line and the telemetry reason.
    const char* text;
    // Whether the device gets exactly one abort frame. That is so where the app gives up on a
    // silent device during the transfer, and not where the device ended the update, the line is
    // gone or the restart has begun.
    bool aborts;
    const char* phase;
};

// Time passes; the update is still running just before the end.
std::function<void(FirmwareUpdateTest&)> silenceFor(Duration allowance) {
    // Failing exactly at the limit would be too early, failing later than one watchdog interval
    // after it too late. With 5 s the update must still be alive at 5 s and have failed one
    // interval on; the test's body checks the second half.
    return [allowance](FirmwareUpdateTest& t) {
        t.services.scheduler.advance(allowance);
        EXPECT_FALSE(std::holds_alternative<FirmwareUpdater::Failed>(t.updater().status()))
            << "failed at the limit itself";
        t.services.scheduler.advance(FirmwareUpdater::kWatchdogInterval);
    };
}

std::function<void(FirmwareUpdateTest&)> startThenSilenceFor(Duration allowance) {
    // For rows whose device is fully set up by its options. Rows that change the device after
    // linking start by hand and then use silenceFor.
    return [allowance](FirmwareUpdateTest& t) {
        t.start();
        silenceFor(allowance)(t);
    };
}

void nothing(BundledFirmware&, EmulatorOptions&) {}

const FailureCase kFailures[] = {
    {"NoPort", nothing,
     [](FirmwareUpdateTest& t) {
         // The port goes before the start, so the very first frame cannot be sent, and the text
         // differs from that of a cable pulled during the transfer.
         t.services.watcher->unplug(t.deviceID);
         t.updater().start();
     },
     "Could not send to Tarn.", false, "transfer"},
    {"DeviceError",
     [](BundledFirmware&, EmulatorOptions& o) {
         o.firmwareMode.begin = FirmwareMode::BeginAnswer::error;
         // The device's own words become the failure text unchanged.
         o.firmwareMode.beginError = "Flash is busy";
     },
     nullptr, "Flash is busy", false, "transfer"},
    {"DeviceErrorWithoutText",
     [](BundledFirmware&, EmulatorOptions& o) {
         o.firmwareMode.begin = FirmwareMode::BeginAnswer::error;
         // With no words from the device the updater puts in a sentence of its own, so the user
         // still gets a reason.
         o.firmwareMode.beginError = "";
     },
     nullptr, "The device stopped the update.", false, "transfer"},
    {"ImageDamaged",
     [](BundledFirmware& f, EmulatorOptions&) { f.image[5000] ^= 1; },  // the digest no longer fits
     nullptr, "SHA-256 mismatch", false, "transfer"},
    {"NoReady",
     [](BundledFirmware&, EmulatorOptions& o) {
         o.firmwareMode.begin = FirmwareMode::BeginAnswer::silence;
     },
     startThenSilenceFor(20s), kStall, true, "transfer"},
    {"NoAcknowledgement", nothing,
     [](FirmwareUpdateTest& t) {
         // The device exists only after linking, so this cannot be done in the arrange step, and
         // it has to come before the start.
         t.device->withholdAcks(EmulatedDevice::ofType(MessageType::fwChunk));
         t.updater().start();
         t.services.scheduler.runPending();
         silenceFor(5s)(t);
     },
     kStall, true, "transfer"},
    {"NoVerdict", nothing,
     [](FirmwareUpdateTest& t) {
         // Refusing the end frame does not finish the update: the updater goes on waiting for a
         // verdict, and after 15 s reports silence rather than "busy".
         t.device->refuse(EmulatedDevice::ofType(MessageType::fwEnd), "busy");
         t.updater().start();
         t.services.scheduler.runPending();
         silenceFor(15s)(t);
     },
     kStall, true, "transfer"},
    {"HelloDuringTransfer", nothing,
     [](FirmwareUpdateTest& t) {
         t.device->withholdAcks(EmulatedDevice::ofType(MessageType::fwChunk));
         t.updater().start();
         // One second is well inside the five allowed for an acknowledgement, so it is the hello
         // that ends the update and not the watchdog.
         t.services.scheduler.advance(1s);
         t.device->sendHello();
         t.services.scheduler.runPending();
     },
     "Tarn restarted during the update; its firmware is unchanged.", false, "transfer"},
    {"Unplugged", nothing,
     [](FirmwareUpdateTest& t) {
         t.device->withholdAcks(EmulatedDevice::ofType(MessageType::fwChunk));
         t.updater().start();
         t.services.scheduler.runPending();
         t.services.watcher->unplug(t.deviceID);
     },
     "Tarn was disconnected during the update; its firmware is unchanged.", false, "transfer"},
    {"ManifestDigestInvalid",
     [](BundledFirmware& f, EmulatorOptions&) { f.manifest.sha256 = std::string(64, 'g'); },
     nullptr, "The bundled firmware's manifest has no valid SHA-256.", false, "transfer"},
    {"NeverBack",
     [](BundledFirmware&, EmulatorOptions& o) {
         // The transfer itself succeeds, so there is nothing left to abort and the failure belongs
         // to the restart phase.
         o.firmwareMode.comesBack = FirmwareMode::ComesBack::never;
     },
     startThenSilenceFor(45s), "Tarn didn't come back after restarting. Unplug it and plug it back in.",
     false, "restart"},
};

class FirmwareFailureTest : public FirmwareUpdateTest,
                            public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FirmwareFailureTest, EndsWithItsReason) {
    ScopedTelemetry telemetry;
    const FailureCase& row = GetParam();
    BundledFirmware firmware = testFirmware(10000, "1.2.0");
    EmulatorOptions options = withFirmware("1.0.0");
    // Has to run before linking, which takes over the firmware and the options.
    row.arrange(firmware, options);
    linkWith(std::move(firmware), options);
    if (row.act) {
        row.act(*this);
    } else {
        start();
    }
    // Some rows return with work still pending. This runs it without moving the clock, so the
    // limits checked above keep their meaning.
    services.scheduler.runPending();

    EXPECT_EQ(updater().status(), Status(FirmwareUpdater::Failed{row.text}));
    EXPECT_EQ(framesOf(MessageType::fwAbort), row.aborts ? 1u : 0u);
    EXPECT_FALSE(updater().transfer());
    EXPECT_THAT(systemLines(), Contains(std::string("Firmware update failed: ") + row.text));
    const auto logs = telemetry.client().logs();
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.back().message, "Firmware update failed");
    EXPECT_EQ(logs.back().attributes.at("reason"), TelemetryValue(row.text));
    EXPECT_EQ(logs.back().attributes.at("phase"), TelemetryValue(row.phase));
    // A failure is counted without the target version, unlike a success or a roll back.
    EXPECT_EQ(telemetry.client().counts().back().attributes,
              (TelemetryTextAttributes{{"result", "failed"}}));
}

INSTANTIATE_TEST_SUITE_P(Rows, FirmwareFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FirmwareUpdateTest, ADeviceBackOnItsOldFirmwareIsARollBackNotAFailure) {
    ScopedTelemetry telemetry;
    EmulatorOptions options = withFirmware("1.0.0");
    options.firmwareMode.comesBack = FirmwareMode::ComesBack::withOldVersion;
    linkWith(testFirmware(5000, "1.2.0"), options);
    start();
    services.scheduler.advance(FirmwareMode().restartDelay);

    // The user sees a failed status, while telemetry below keeps the roll back apart with its own
    // message and result.
    EXPECT_EQ(updater().status(),
              Status(FirmwareUpdater::Failed{
                  "Tarn went back to firmware 1.0.0: the new one didn't start."}));
    EXPECT_THAT(systemLines(), Contains("Firmware 1.2.0 was rolled back; the device is on 1.0.0"));
    for (const auto& line : telemetry.client().logs())
        EXPECT_NE(line.message, "Firmware update failed");
    EXPECT_EQ(telemetry.client().logs().back().message, "Firmware update rolled back");
    EXPECT_EQ(telemetry.client().counts().back().attributes,
              (TelemetryTextAttributes{{"result", "rolled_back"}, {"to", "1.2.0"}}));
    // A roll back is captured as a message of its own besides the log line, and only once.
    ASSERT_EQ(telemetry.client().capturedMessages().size(), 1u);
    EXPECT_EQ(telemetry.client().capturedMessages()[0].message, "Firmware update rolled back");
}

}  // namespace
}  // namespace tarn
