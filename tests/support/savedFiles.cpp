/*
 * Sets up a stocked simulated device and compares file contents and configurations around a save.
 * FilesOf takes the snapshots that HalfWritten then compares by id and bytes.
 */
#include "support/savedFiles.h"

#include "unit/device/fileStoreTestData.h"

namespace test {

void StockUsedDevice(sim::SimulatedZolt& device) {
    device.flash.store(0, "engine.wav", Wav(11025, 8, 5000, 1), 23 << 2);
    device.flash.store(2, "notes.txt", Pattern(3000, 2), 0x1080);
    device.flash.store(5, "horn.wav", Wav(22050, 16, 2500, 3));
    device.actions.records[0][0] = 1;   // row 0, event 0: a special command
    device.actions.records[60][0] = 8;  // start-up action 5
}

Files FilesOf(const sim::SimulatedZolt& device) {
    Files held;
    for (const sim::SimFile& f : device.flash.files) held[f.id] = f.bytes;
    return held;
}

std::vector<int> HalfWritten(const Files& held, const Files& before, const Files& after) {
    auto holds = [](const Files& files, int id, const std::vector<uint8_t>& bytes) {
        auto found = files.find(id);
        return found != files.end() && found->second == bytes;
    };
    std::vector<int> ids;
    // A held file whose id is in neither snapshot is reported too, while a file missing from held
    // is not. If id 2 held A before and should hold B, finding A or B passes and a part of B is
    // listed.
    for (const auto& [id, bytes] : held)
        if (!holds(before, id, bytes) && !holds(after, id, bytes)) ids.push_back(id);
    return ids;
}

bool SameEdits(const ZoltConfig& a, const ZoltConfig& b, Contents contents) {
    if (!a.settingsEqual(b) || a.motors != b.motors || !a.actions.equals(b.actions)) return false;
    for (int i = 0; i < MaxFiles; ++i) {
        const FileRecord &x = a.files[i], &y = b.files[i];
        if (x.id != y.id || x.name != y.name || x.size != y.size || x.attributes != y.attributes)
            return false;
        // Only a's record decides whether it is on the device, so with LocalOnly the order of the
        // arguments matters.
        const bool contentsCount = contents == Contents::Compared || !x.onDevice;
        if (contentsCount && !SameContent(x.data, y.data)) return false;
    }
    return true;
}

}  // namespace test
