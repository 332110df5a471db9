// One HID collection of a simulated Zolt, created in the kernel through
// /dev/uhid. The kernel shows it as a /dev/hidrawN node like any USB device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "simulator/simulatedZolt.h"

namespace uhid {

// Usage page of the Zolt's vendor-defined collections.
constexpr uint16_t UsagePage = 0xFF00;
// Collections per device, with usages 0 to 4.
constexpr int Collections = 5;
// A report written to the device: report id 0, then the 64-byte payload.
constexpr size_t OutputReportSize = 65;

// The report descriptor of one collection: usage page 0xFF00, the given
// usage, one 64-byte input report and one 64-byte output report, no report ids.
std::string ReportDescriptor(uint8_t usage);

class Node {
  public:
    // Opens /dev/uhid and creates the collection; null with a message on failure.
    static std::unique_ptr<Node> create(const sim::SimConfig& config, int deviceIndex, int usage,
                                        std::string& error);
    // Destroys the collection in the kernel (the device disappears).
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    int fd() const { return fd_; }
    int usage() const { return usage_; }
    // The kernel's HID driver has started the collection.
    bool started() const { return started_; }

    // Handles one event the kernel has for this collection: an output report
    // goes to the device model and its answer back as an input report.
    // Returns false when /dev/uhid failed.
    bool handleEvent(sim::SimulatedZolt& zolt);

  private:
    Node(int fd, int deviceIndex, int usage) : fd_(fd), deviceIndex_(deviceIndex), usage_(usage) {}
    bool sendInput(const uint8_t* data, size_t size);
    void handleOutput(sim::SimulatedZolt& zolt, const uint8_t* data, size_t size);

    int fd_;
    int deviceIndex_;
    int usage_;
    bool started_ = false;
};

}  // namespace uhid
