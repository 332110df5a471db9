// Recovery copies: a copy comes back exactly, marks included; damaged and
// foreign copies are refused with their problem and never reach the
// configuration.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/bigEndian.h"
#include "base/crc32.h"
#include "model/recoveryCopy.h"
#include "model/undoHistory.h"
#include "support/fileRecordData.h"
#include "support/firstFormatCopy.h"
#include "support/zoltConfigs.h"

namespace {

// Encodes an edited configuration into a recovery copy and decodes it again, intact, damaged or
// for the wrong device, and checks the fingerprint of the state the edits began from. Edited
// supplies the same configuration throughout. The damage test changes bytes at offsets computed
// from the copy's layout and mostly restores the checksum, so that a refusal comes from the check
// under test. The decoder gets the expected serial, product and capacity as arguments and holds
// the copy against them.
constexpr int32_t Serial = 0x1234ABCD;
constexpr uint32_t Capacity = DefaultFileCapacity;
constexpr int Product = 0x0101;

// Fills slots 0 to 2 with one record of each kind: content in memory, content only on the device,
// and an upload left incomplete. The tests address these slots by number, so the order of the
// AddFile calls matters.
ZoltConfig Edited() {
    ZoltConfig c;
    test::FillSettings(c);
    c.actions.at(1, 2).setSoundAction(1);
    c.AddFile(test::MakeRecord("held.wav", test::Wav(22050, 16, 3000, 3)));   // new, content here
    c.AddFile(test::MakeRecord("device.wav", test::Wav(11025, 8, 2000, 4)));  // on the device only
    // The record gives up its content but is marked as held by the device; without that mark a
    // copy of it is refused as damaged, as a case further down shows.
    c.files[1].onDevice = true;
    c.files[1].releaseData();
    c.AddFile(test::MakeRecord("broke.txt", test::Pattern(500)));  // an upload broke off
    c.files[2].uploadIncomplete = true;
    return c;
}

TEST(RecoveryCopyTest, ACopyComesBackWithItsMarks) {
    const ZoltConfig edited = Edited();
    for (bool filesChanged : {false, true}) {
        const std::vector<uint8_t> bytes =
            EncodeRecoveryCopy(edited, filesChanged, Serial, 1790000000, Product, 0xFEEDF00D);
        EXPECT_LE(bytes.size(), LargestRecoveryCopy(Capacity));
        RecoveryCopy copy;
        ASSERT_EQ(DecodeRecoveryCopy(bytes, Serial, Product, Capacity, copy), RecoveryProblem::None);
        EXPECT_EQ(copy.serial, Serial);
        EXPECT_EQ(copy.productCode, Product);
        EXPECT_EQ(copy.fileCapacity, Capacity);
        EXPECT_EQ(copy.baseFingerprint, 0xFEEDF00Du);
        EXPECT_EQ(copy.savedAt, 1790000000);
        EXPECT_TRUE(SameWorkingState(copy.config, copy.filesChanged, edited, filesChanged));
        EXPECT_TRUE(copy.config.files[1].onDevice);
        EXPECT_FALSE(copy.config.files[1].hasData());
        EXPECT_TRUE(copy.config.files[2].uploadIncomplete);
        EXPECT_EQ(copy.config.nameText(), "Garage Zolt");
    }
}

// Copies written by earlier versions (format 1) are read: they come back
// whole, and say that they cannot tell which model or configuration of the
// Zolt they started from.
TEST(RecoveryCopyTest, ACopyOfTheFirstFormatIsRead) {
    const ZoltConfig edited = Edited();
    for (bool filesChanged : {false, true}) {
        SCOPED_TRACE(filesChanged);
        RecoveryCopy copy;
        ASSERT_EQ(DecodeRecoveryCopy(test::FirstFormatCopy(edited, filesChanged, Serial, 1790000000, Product), Serial,
                                     Product, Capacity, copy),
                  RecoveryProblem::None);
        EXPECT_EQ(copy.formatVersion, FirstRecoveryFormat);
        EXPECT_FALSE(copy.KnowsItsStart());
        EXPECT_EQ(copy.savedAt, 1790000000);
        EXPECT_TRUE(SameWorkingState(copy.config, copy.filesChanged, edited, filesChanged));
        EXPECT_TRUE(copy.config.files[1].onDevice);
        EXPECT_FALSE(copy.config.files[1].hasData());
    }
    // Today's copies know where they started.
    RecoveryCopy copy;
    // No fingerprint is passed here and the copy still counts as knowing its start, so
    // KnowsItsStart does not depend on the caller supplying one.
    ASSERT_EQ(DecodeRecoveryCopy(EncodeRecoveryCopy(edited, false, Serial, 1790000000, Product), Serial, Product,
                                 Capacity, copy),
              RecoveryProblem::None);
    EXPECT_TRUE(copy.KnowsItsStart());
}

TEST(RecoveryCopyTest, DamagedAndForeignCopiesAreRefused) {
    const std::vector<uint8_t> good = EncodeRecoveryCopy(Edited(), true, Serial, 1790000000, Product);
    using Bytes = std::vector<uint8_t>;
    // Puts a correct checksum back, so that only the damage itself counts.
    auto resealed = [](Bytes b) {
        // The checksum is the last four bytes, big-endian, and covers what stands before it.
        const uint32_t crc = Crc32(std::span<const uint8_t>(b).first(b.size() - 4));
        BigEndian::Write32(b.data() + b.size() - 4, crc);
        return b;
    };
    // The magic takes bytes 0 to 6, the format number 7 and 8, the serial 9 to 12; eight more
    // bytes put the product code at 21 and, after its two bytes and two four-byte fields, the name
    // at 31. A change to the layout has to be repeated in these sums.
    const size_t productAt = 7 + 2 + 4 + 8;
    const size_t nameAt = productAt + 2 + 4 + 4;
    const size_t marksAt = nameAt + ZoltNameLength + 1;
    // One mark byte per file slot is followed by the four-byte length of the embedded
    // configuration, which starts here.
    const size_t bodyAt = marksAt + MaxFiles + 4;
    const struct {
        const char* what;
        std::function<Bytes()> bytes;
        RecoveryProblem expected;
        // Rows that leave out capacity and product are decoded for the same device the copy was
        // made for.
        uint32_t capacity = Capacity;
        int product = Product;
    } cases[] = {
        {"empty", [] { return Bytes{}; }, RecoveryProblem::NotACopy},
        {"another file", [] { return Bytes{'Q', 'E', 'L', '0', '0', '0', '2', 3, 0x37}; },
         RecoveryProblem::NotACopy},
        {"magic only", [&] { return Bytes(good.begin(), good.begin() + 7); }, RecoveryProblem::NotACopy},
        {"newer format",
         [&] {
             Bytes b = good;
             // This is the low byte of the format number, which then reads 3.
             b[8] = 3;
             return resealed(b);
         },
         RecoveryProblem::UnknownFormat},
        {"header cut", [&] { return Bytes(good.begin(), good.begin() + 40); }, RecoveryProblem::Truncated},
        {"body cut", [&] { return Bytes(good.begin(), good.end() - 1000); }, RecoveryProblem::Truncated},
        {"checksum cut", [&] { return Bytes(good.begin(), good.end() - 2); }, RecoveryProblem::Truncated},
        {"bit flipped in a file",
         [&] {
             Bytes b = good;
             // Not resealed: here the checksum itself has to notice the change.
             b[b.size() / 2] ^= 0x10;
             return b;
         },
         RecoveryProblem::Damaged},
        {"bytes added",
         [&] {
             Bytes b = good;
             // The zeros go in before the checksum and the copy is resealed, so the checksum fits
             // and only the surplus over the announced length gives it away.
             b.insert(b.end() - 4, 16, 0);
             return resealed(b);
         },
         RecoveryProblem::Damaged},
        {"another Zolt's",
         [&] {
             Bytes b = good;
             b[9] ^= 0xFF;
             return resealed(b);
         },
         RecoveryProblem::WrongSerial},
        {"configuration not readable",
         [&] {
             Bytes b = good;
             b[bodyAt] = 'X';
             return resealed(b);
         },
         RecoveryProblem::Damaged},
        {"record neither here nor on the device",
         [&] {
             Bytes b = good;
             // The mark of slot 1, whose content was released in Edited: with it cleared, nothing
             // says where that content is.
             b[marksAt + 1] = 0;
             return resealed(b);
         },
         RecoveryProblem::Damaged},
        {"larger than the Zolt",
         [&] {
             ZoltConfig small = Edited();
             // The row also decodes for a capacity of 4096, so the capacities agree and the
             // refusal is about the size of the contents, not OtherCapacity.
             small.fileCapacity = 4096;
             return EncodeRecoveryCopy(small, true, Serial, 1790000000, Product);
         },
         RecoveryProblem::Oversized, 4096},
        // A copy made on a 16 MB Zolt is not applied to another model
        // or capacity reporting the same serial number.
        {"another model with the same serial", [&] { return good; }, RecoveryProblem::OtherModel, Capacity,
         0x2208},
        {"the same model with other memory", [&] { return good; }, RecoveryProblem::OtherCapacity,
         Capacity + 4096 * 1024},
        {"product code altered in the copy",
         [&] {
             Bytes b = good;
             // The low byte goes from 1 to 0, so the copy says 0x0100 while the caller still
             // expects 0x0101.
             b[productAt + 1] ^= 0x01;
             return resealed(b);
         },
         RecoveryProblem::OtherModel},
        {"format 1, another Zolt's",
         [&] { return test::FirstFormatCopy(Edited(), true, Serial + 1, 1790000000, Product); },
         RecoveryProblem::WrongSerial},
        {"format 1, cut", [&] {
             const Bytes b = test::FirstFormatCopy(Edited(), true, Serial, 1790000000, Product);
             return Bytes(b.begin(), b.end() - 1000);
         },
         RecoveryProblem::Truncated},
        {"format 1, larger than the Zolt",
         [&] {
             ZoltConfig small = Edited();
             small.fileCapacity = 4096;
             return test::FirstFormatCopy(small, true, Serial, 1790000000, Product);
         },
         RecoveryProblem::Oversized, 4096},
        {"huge length",
         [&] {
             Bytes b = good;
             // Added to an offset in 32 bits, this length would wrap round to 16 less than bodyAt
             // and seem to fit, so the expected answer is that the copy is cut short.
             BigEndian::Write32(b.data() + bodyAt - 4, 0xFFFFFFF0u);
             return resealed(b);
         },
         RecoveryProblem::Truncated},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        RecoveryCopy copy;
        // A marker in the target: after a refusal the name must still be there and slot 0 still
        // empty, so a decoder that fills the caller's configuration before its checks are done
        // fails here.
        copy.config.setName("untouched");
        EXPECT_EQ(DecodeRecoveryCopy(row.bytes(), Serial, row.product, row.capacity, copy), row.expected);
        EXPECT_EQ(copy.config.nameText(), "untouched");
        EXPECT_TRUE(copy.config.files[0].empty());
        EXPECT_FALSE(RecoveryProblemText(row.expected).empty());
    }
}

// The fingerprint of the configuration the edits started from tells
// whether the Zolt was changed since; loading the same Zolt again (its records
// without their contents) gives the same fingerprint.
TEST(RecoveryCopyTest, TheFingerprintChangesWithWhatTheZoltHolds) {
    const ZoltConfig base = Edited();
    const uint32_t print = ConfigurationFingerprint(base);
    ZoltConfig reloaded = base;
    for (FileRecord& r : reloaded.files) r.releaseData();
    EXPECT_EQ(ConfigurationFingerprint(reloaded), print) << "file contents do not count";
    const struct {
        const char* what;
        std::function<void(ZoltConfig&)> change;
    } changes[] = {
        {"name", [](ZoltConfig& c) { c.setName("Elsewhere"); }},
        {"a setting", [](ZoltConfig& c) { c.bassLevel = c.bassLevel + 1; }},
        {"a dialog's setting", [](ZoltConfig& c) { c.irSensorMode = c.irSensorMode + 1; }},
        {"a motor", [](ZoltConfig& c) { c.motors[1].acceleration = (c.motors[1].acceleration + 1) % 16; }},
        {"an action", [](ZoltConfig& c) { c.actions.at(2, 2).setSoundAction(2); }},
        {"a file removed", [](ZoltConfig& c) { c.RemoveFile(0); }},
        {"a file's attributes", [](ZoltConfig& c) { c.files[0].setRole(4); }},
    };
    for (const auto& row : changes) {
        SCOPED_TRACE(row.what);
        // Each row starts from a fresh copy, so its change is measured alone and an earlier row
        // cannot hide one that has no effect.
        ZoltConfig changed = base;
        row.change(changed);
        EXPECT_NE(ConfigurationFingerprint(changed), print);
    }
}

TEST(RecoveryCopyTest, Crc32OfKnownText) {
    const std::string text = "123456789";
    // This is the standard check value of CRC-32. The damage test reseals its copies with the same
    // Crc32, so it could go on passing if the variant changed; this test would not.
    EXPECT_EQ(Crc32({reinterpret_cast<const uint8_t*>(text.data()), text.size()}), 0xCBF43926u);
}

}  // namespace
