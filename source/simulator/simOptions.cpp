// The text of a --simulate option, turned into simulated devices.
//
//   --simulate                       one Zolt 16 MB (product 0xA216) with a few files and actions
//   --simulate=DEVICE[+DEVICE...][,state=FILE]
//
// A DEVICE is a comma-separated list of items; each device starts as the
// default one. "none" alone means a bus without any device. "state=FILE"
// may end any device's list and takes the rest of the text as the path.
#include "simulator/simOptions.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

#include "base/text.h"
#include "device/protocol.h"
#include "device/zolt.h"

namespace sim {
namespace {

// Limits the devices of the whole option, after counts are expanded; MaxCount limits one count
// item.
constexpr size_t MaxDevices = 8;
constexpr int MaxCount = 8;

// The product name and capacity of a model the program has no table entry for.
constexpr const char* GenericName = "Qel Zolt";

// Text of nothing but spaces gives an empty string. The casts matter because std::isspace is
// undefined for negative char values.
std::string trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// An unsigned number; "0x" prefix for hex unless hex is the default.
bool parseNumber(const std::string& text, bool hexDefault, uint64_t max, uint64_t& value) {
    // On failure value may already be written, as when the number exceeds max, so callers must
    // test the result before using it.
    if (text.empty()) return false;
    std::string digits = text;
    int base = hexDefault ? 16 : 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2);
        base = 16;
    }
    // Sixteen digits fit into 64 bits in either base, so the conversion below cannot overflow.
    if (digits.empty() || digits.size() > 16) return false;
    // Refuses signs and spaces, which strtoull would accept.
    for (char c : digits)
        if (base == 16 ? !std::isxdigit(static_cast<unsigned char>(c))
                       : !std::isdigit(static_cast<unsigned char>(c)))
            return false;
    value = std::strtoull(digits.c_str(), nullptr, base);
    return value <= max;
}

// "M.mm" with the minor part in hex, as versions are shown ("3.37", "3.09").
bool parseVersion(const std::string& text, uint8_t& major, uint8_t& minor) {
    // "3.37" gives major 3 and minor 0x37, which is 55; "3.9" means the same as "3.09". A second
    // dot fails the digit check. The outputs are written only when both parts are good.
    size_t dot = text.find('.');
    if (dot == std::string::npos) return false;
    uint64_t a = 0, b = 0;
    if (!parseNumber(text.substr(0, dot), true, 0xFF, a) || !parseNumber(text.substr(dot + 1), true, 0xFF, b))
        return false;
    major = static_cast<uint8_t>(a);
    minor = static_cast<uint8_t>(b);
    return true;
}

// Sets name and capacity along with the code, so the order of items counts: a capacity item must
// follow the product item, or the product's own capacity replaces it.
void applyProduct(SimConfig& config, uint16_t code) {
    config.productCode = code;
    if (const ProductInfo* product = FindProduct(code)) {
        config.productName = ToNarrow(product->name);
        config.fileCapacity = product->fileCapacity;
    } else {
        config.productName = GenericName;
        config.fileCapacity = LargestFileCapacity;
    }
}

// One DEVICE of the option before its count is expanded. The two flags record what the user set,
// because serials and names are numbered differently then.
struct DeviceText {
    SimConfig config;
    DevicePreload preload;
    int count = 1;
    bool serialGiven = false;
    bool nameGiven = false;
};

// Applies one item to the device, or sets error and returns false. Keys ignore case, values keep
// theirs. The item is split at its first '=', so a value may itself contain one.
bool parseItem(const std::string& item, DeviceText& device, std::string& error) {
    size_t eq = item.find('=');
    std::string key = lower(trim(item.substr(0, eq)));
    std::string value = eq == std::string::npos ? std::string() : trim(item.substr(eq + 1));
    bool hasValue = eq != std::string::npos;
    SimConfig& c = device.config;
    // Returns false so that a caller can report and leave in one statement.
    auto bad = [&](const char* what) {
        error = "--simulate: " + std::string(what) + " in \"" + item + "\"";
        return false;
    };

    // Words without '=' are looked up here only, so "service=1" is an unknown item, and so is a
    // bare "name".
    if (!hasValue) {
        if (key == "service") {
            c.mode = 'S';
        } else if (key == "incompatible") {
            // Newer than any interface version this program understands.
            c.icdMajor = Icd::NewestCompatible.major;
            c.icdMinor = static_cast<uint8_t>(Icd::NewestCompatible.minor + 9);
        } else if (key == "fallback-id") {
            c.usbProductId = 0x00F8;
        } else if (key == "empty") {
            device.preload = {false, false};
        } else if (key == "no-files") {
            device.preload.files = false;
        } else if (key == "no-actions") {
            device.preload.actions = false;
        } else {
            return bad("unknown item");
        }
        return true;
    }

    uint64_t n = 0;
    if (key == "product" || key == "model") {
        // Hex is the default here: "A216" and "0xA216" are the same code, and "2208" means 0x2208.
        if (!parseNumber(value, true, 0xFFFF, n)) return bad("expected a product code such as 0xA216");
        applyProduct(c, static_cast<uint16_t>(n));
    } else if (key == "name") {
        // The limit counts bytes, so a character outside ASCII uses more than one.
        if (value.size() > 24) return bad("a name has at most 24 bytes");
        c.deviceName = value;
        device.nameGiven = true;
    } else if (key == "serial") {
        if (!parseNumber(value, true, 0xFFFFFFFF, n)) return bad("expected a serial number in hex");
        c.serialNumber = static_cast<uint32_t>(n);
        device.serialGiven = true;
    } else if (key == "icd") {
        if (!parseVersion(value, c.icdMajor, c.icdMinor))
            return bad("expected an interface version such as 3.37");
    } else if (key == "firmware") {
        // Looks for the dot before the build number. "3.09.0102" splits into "3.09" and build
        // 0x0102; with one dot the whole value is the version. With none, npos + 1 wraps to 0, the
        // search finds nothing, and parseVersion refuses the text.
        size_t second = value.find('.', value.find('.') + 1);
        std::string version = value.substr(0, second);
        if (!parseVersion(version, c.firmwareMajor, c.firmwareMinor))
            return bad("expected a firmware version such as 3.09 or 3.09.0102");
        if (second != std::string::npos) {
            if (!parseNumber(value.substr(second + 1), true, 0xFFFF, n))
                return bad("expected a build number in hex");
            c.firmwareBuild = static_cast<uint16_t>(n);
        }
    } else if (key == "mode") {
        // A single printable character that is no digit stands for itself: "S" gives 'S', and "A"
        // gives 0x41, not 10. Digits and longer texts are hex, so "5" gives 5 and "0A" gives 10.
        if (value.size() == 1 && std::isprint(static_cast<unsigned char>(value[0])) &&
            !std::isdigit(static_cast<unsigned char>(value[0]))) {
            c.mode = static_cast<uint8_t>(value[0]);
        } else if (parseNumber(value, true, 0xFF, n)) {
            c.mode = static_cast<uint8_t>(n);
        } else {
            return bad("expected a mode character or byte");
        }
    } else if (key == "capacity") {
        // Decimal unless it starts with 0x. The lower bound is read only after parsing succeeded.
        if (!parseNumber(value, false, LargestFileCapacity, n) || n < 4096)
            return bad("expected a capacity in bytes between 4096 and 16773120");
        c.fileCapacity = static_cast<uint32_t>(n);
    } else if (key == "count") {
        if (!parseNumber(value, false, MaxCount, n) || n < 1) return bad("expected a count from 1 to 8");
        device.count = static_cast<int>(n);
    } else {
        return bad("unknown item");
    }
    return true;
}

}  // namespace

// Repeats the item names and limits of parseItem as plain text, so a change there needs one here.
const char* const SimulateHelp =
    "  --simulate[=DEVICE[+DEVICE...][,state=FILE]]\n"
    "      Use simulated Zolts instead of USB devices. Alone: one Zolt 16 MB\n"
    "      (product 0xA216) with a few files and actions. Devices are separated\n"
    "      by '+'; each is a comma-separated list of these items:\n"
    "        product=CODE     model: 0xA216, 0x2208, 0x2701, 0x1200 or any code\n"
    "        name=TEXT        the device's name (up to 24 bytes)\n"
    "        serial=HEX       serial number\n"
    "        icd=M.mm         interface version, minor in hex (3.37)\n"
    "        incompatible     an interface version newer than this program knows\n"
    "        firmware=M.mm[.BBBB]  firmware version and build\n"
    "        service          service mode (mode=C sets any mode byte)\n"
    "        fallback-id      USB product id 0x00F8\n"
    "        capacity=BYTES   file memory size\n"
    "        empty            no preloaded files or actions (no-files, no-actions)\n"
    "        count=N          this device N times\n"
    "      'none' gives a bus without devices. state=FILE keeps what the devices\n"
    "      store in FILE between runs; it takes the rest of the text.\n"
    "      Example: --simulate=name=Bench+product=0x2208,service,state=/tmp/zolts\n";

// Cuts off the state file, splits the rest into devices and items, then expands the counts. Both
// outputs are reset first; after a failure options may be partly filled and only error is
// meaningful.
bool ParseSimulateOptions(const std::string& text, SimulateOptions& options, std::string& error) {
    options = SimulateOptions{};
    error.clear();

    // state=FILE takes the rest of the text, so that any path works.
    std::string devicesText = text;
    size_t state = std::string::npos;
    // Accepts "state=" at the start or directly after a separator, so a name such as "mystate=1"
    // is not mistaken for it.
    for (size_t at = 0; (at = text.find("state=", at)) != std::string::npos; ++at) {
        if (at == 0 || text[at - 1] == ',' || text[at - 1] == '+') {
            state = at;
            break;
        }
    }
    if (state != std::string::npos) {
        options.stateFile = text.substr(state + 6);
        if (options.stateFile.empty()) {
            error = "--simulate: state= needs a file name";
            return false;
        }
        devicesText = text.substr(0, state);
        // Drops the separator that stood before "state=". Without this, "product=0x2208+state=f"
        // would end in an empty part and add a second, default device.
        while (!devicesText.empty() && (devicesText.back() == ',' || devicesText.back() == '+'))
            devicesText.pop_back();
    }

    // Returns with no devices, but keeps a state file that was given.
    if (lower(trim(devicesText)) == "none") return true;

    std::vector<DeviceText> described;
    size_t begin = 0;
    // Runs at least once, so empty text yields one empty part and with it one default device; that
    // is how the bare option works.
    while (true) {
        size_t end = devicesText.find('+', begin);
        std::string part =
            devicesText.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        DeviceText device;
        // Brings name and capacity in line with the default product code before the items change
        // anything.
        applyProduct(device.config, device.config.productCode);
        size_t itemBegin = 0;
        while (true) {
            size_t itemEnd = part.find(',', itemBegin);
            std::string item = trim(part.substr(
                itemBegin, itemEnd == std::string::npos ? std::string::npos : itemEnd - itemBegin));
            // Empty items are skipped, so doubled or trailing commas do no harm.
            if (!item.empty() && !parseItem(item, device, error)) return false;
            if (itemEnd == std::string::npos) break;
            itemBegin = itemEnd + 1;
        }
        described.push_back(device);
        if (end == std::string::npos) break;
        begin = end + 1;
    }

    for (const DeviceText& d : described) {
        for (int i = 0; i < d.count; ++i) {
            // Checked before each addition, so exactly 8 devices pass and the ninth is refused.
            if (options.devices.size() == MaxDevices) {
                error = "--simulate: at most 8 devices";
                return false;
            }
            // The index runs over all devices, i over the copies of one description. With
            // serial=100,count=2 the serials are 0x100 and 0x101; without a serial the third
            // device gets the default plus 2.
            size_t index = options.devices.size();
            SimConfig config = d.config;
            // Devices described alike stay distinguishable on the bus and in the list.
            config.serialNumber += static_cast<uint32_t>(d.serialGiven ? i : index);
            // A name the user gave is kept as it is, even for several copies; otherwise the second
            // device gets " 2" appended, the first nothing.
            if (!d.nameGiven && index > 0) config.deviceName += " " + std::to_string(index + 1);
            options.devices.push_back(config);
            // Must grow together with devices: entry n of preload belongs to device n.
            options.preload.push_back(d.preload);
        }
    }
    return true;
}

}  // namespace sim
