/*
 * Turns one HID collection of a simulated device into a kernel device and carries its reports.
 * Creation writes a request with the descriptor and identity to /dev/uhid, and the open descriptor
 * then stands for that collection until the node is destroyed. The owner polls the descriptor and
 * passes each readable event to handleEvent, which tracks the started state, refuses feature
 * requests and hands output reports to the device model. The model's answer, if there is one,
 * returns over the same descriptor as an input report.
 */
#include "uhidNode.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/text.h"

namespace uhid {
namespace {

// Retries when a signal interrupts the write. Anything but a complete event counts as failure,
// including a short write.
bool writeEvent(int fd, const uhid_event& event) {
    ssize_t written;
    do {
        written = ::write(fd, &event, sizeof event);
    } while (written < 0 && errno == EINTR);
    return written == static_cast<ssize_t>(sizeof event);
}

// Cuts text to capacity - 1 bytes and leaves the rest zero, so the field always ends in a NUL: 200
// characters in a 128-byte field keep the first 127. The capacity must be at least 1, or the
// subtraction wraps.
void copyText(uint8_t* field, size_t capacity, const std::string& text) {
    std::memset(field, 0, capacity);
    std::memcpy(field, text.data(), std::min(text.size(), capacity - 1));
}

}  // namespace

// The length is passed explicitly because the bytes contain zeros, which would end a C string
// early. 64 fields of 8 bits make each report 64 bytes.
std::string ReportDescriptor(uint8_t usage) {
    // clang-format off
    const uint8_t bytes[] = {
        0x06, 0x00, 0xFF,  // Usage Page (vendor-defined 0xFF00)
        0x09, usage,       // Usage
        0xA1, 0x01,        // Collection (Application)
        0x15, 0x00,        //   Logical Minimum (0)
        0x26, 0xFF, 0x00,  //   Logical Maximum (255)
        0x75, 0x08,        //   Report Size (8)
        0x95, 0x40,        //   Report Count (64)
        0x09, 0x01,        //   Usage (vendor 1)
        0x81, 0x02,        //   Input (Data, Variable, Absolute)
        0x95, 0x40,        //   Report Count (64)
        0x09, 0x02,        //   Usage (vendor 2)
        0x91, 0x02,        //   Output (Data, Variable, Absolute)
        0xC0,              // End Collection
    };
    // clang-format on
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::unique_ptr<Node> Node::create(const sim::SimConfig& config, int deviceIndex, int usage,
                                   std::string& error) {
    // Nonblocking, so that a read with no event waiting returns EAGAIN instead of stalling the
    // loop that serves the other collections.
    int fd = ::open("/dev/uhid", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = std::string("cannot open /dev/uhid: ") + std::strerror(errno);
        return nullptr;
    }
    // The node owns the descriptor from here on, so each later return closes it.
    std::unique_ptr<Node> node(new Node(fd, deviceIndex, usage));

    auto event = std::make_unique<uhid_event>();
    std::memset(event.get(), 0, sizeof *event);
    event->type = UHID_CREATE2;
    uhid_create2_req& req = event->u.create2;
    copyText(req.name, sizeof req.name, config.productName);
    // The collections of one device share a serial number and differ here: device 0 with usage 3
    // becomes "zoltsim-uhid/0/input3".
    copyText(req.phys, sizeof req.phys,
             "zoltsim-uhid/" + std::to_string(deviceIndex) + "/input" + std::to_string(usage));
    copyText(req.uniq, sizeof req.uniq, ToNarrow(config.serialString()));
    std::string descriptor = ReportDescriptor(static_cast<uint8_t>(usage));
    req.rd_size = static_cast<uint16_t>(descriptor.size());
    std::memcpy(req.rd_data, descriptor.data(), descriptor.size());
    req.bus = BUS_USB;
    req.vendor = config.usbVendorId;
    req.product = config.usbProductId;
    // Major goes in the high byte and minor in the low one: 1 and 2 give 0x0102.
    req.version = static_cast<uint32_t>(config.firmwareMajor << 8 | config.firmwareMinor);
    req.country = 0;
    if (!writeEvent(fd, *event)) {
        // The errno text is taken before returning, since the destructor's own write and close may
        // change errno.
        error = std::string("cannot create a uhid device: ") + std::strerror(errno);
        return nullptr;  // the destructor closes the descriptor
    }
    // Not started yet: started() turns true only once handleEvent has read UHID_START.
    return node;
}

Node::~Node() {
    uhid_event event{};
    event.type = UHID_DESTROY;
    writeEvent(fd_, event);
    ::close(fd_);
}

// The size must not exceed UHID_DATA_MAX, the capacity of the event's data array; it is not
// checked here.
bool Node::sendInput(const uint8_t* data, size_t size) {
    auto event = std::make_unique<uhid_event>();
    std::memset(event.get(), 0, sizeof *event);
    event->type = UHID_INPUT2;
    event->u.input2.size = static_cast<uint16_t>(size);
    std::memcpy(event->u.input2.data, data, size);
    return writeEvent(fd_, *event);
}

void Node::handleOutput(sim::SimulatedZolt& zolt, const uint8_t* data, size_t size) {
    // hidraw passes the written buffer on unchanged: report id 0 first, then
    // the payload. Anything else is not a report this device understands, and
    // like a real device it stays silent.
    if (size != OutputReportSize || data[0] != 0) {
        // An empty report has no first byte to read, so 0 is printed for it.
        std::fprintf(
            stderr,
            "zoltsim-uhid: device %d usage %d ignored a %zu-byte output report starting with 0x%02X (expected %zu bytes with report id 0)\n",
            deviceIndex_, usage_, size, size ? data[0] : 0, OutputReportSize);
        return;
    }
    sim::Report request{};
    // Skips the report id, so the model sees only the payload.
    std::memcpy(request.data(), data + 1, request.size());
    // No value means the model gives no answer, and nothing is sent. A failed send is only logged;
    // handleEvent still reports success.
    if (std::optional<sim::Report> answer = zolt.receive(usage_, request)) {
        if (!sendInput(answer->data(), answer->size()))
            std::fprintf(stderr, "zoltsim-uhid: device %d usage %d: input report failed: %s\n", deviceIndex_,
                         usage_, std::strerror(errno));
    }
}

// Reads at most one event a call; further ones keep the descriptor readable for the next poll.
bool Node::handleEvent(sim::SimulatedZolt& zolt) {
    auto event = std::make_unique<uhid_event>();
    ssize_t got = ::read(fd_, event.get(), sizeof *event);
    // Having nothing to read or being interrupted is no failure; the caller simply polls again.
    if (got < 0) return errno == EAGAIN || errno == EINTR;
    if (got == 0) return false;

    switch (event->type) {
        case UHID_START:
            started_ = true;
            break;
        case UHID_STOP:
            started_ = false;
            break;
        case UHID_OUTPUT:
            // The size is capped at the data array's capacity, and other report types are dropped.
            if (event->u.output.rtype == UHID_OUTPUT_REPORT)
                handleOutput(zolt, event->u.output.data,
                             std::min<size_t>(event->u.output.size, UHID_DATA_MAX));
            break;
        case UHID_GET_REPORT: {
            // The Zolt has no feature reports.
            uhid_event reply{};
            reply.type = UHID_GET_REPORT_REPLY;
            // The kernel matches a reply to its waiting request by this id; without a reply the
            // requester would wait until it times out.
            reply.u.get_report_reply.id = event->u.get_report.id;
            reply.u.get_report_reply.err = EIO;
            return writeEvent(fd_, reply);
        }
        case UHID_SET_REPORT: {
            uhid_event reply{};
            reply.type = UHID_SET_REPORT_REPLY;
            reply.u.set_report_reply.id = event->u.set_report.id;
            reply.u.set_report_reply.err = EIO;
            return writeEvent(fd_, reply);
        }
        default:  // UHID_OPEN, UHID_CLOSE: nothing to do
            break;
    }
    return true;
}

}  // namespace uhid
