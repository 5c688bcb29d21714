// The emulated VGA adapter behind the five platform operations: 64000 bytes
// of mode 13h video memory, the 256-entry DAC with its index/data port
// protocol, and the retrace phase. A clock decides when retraces happen and
// displays receive every captured frame; neither is known to the demo logic.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"  // the ports and the retrace bit

constexpr uint32_t VGA_VRAM_BYTES = 64000;
constexpr uint32_t VGA_DAC_BYTES = 768;

// What the monitor showed at one retrace: video memory seen through the DAC.
struct VgaFrame {
    uint64_t number;                                    // 0, 1, ... over the whole run
    std::span<const uint8_t, VGA_VRAM_BYTES> vram;
    std::span<const uint8_t, VGA_DAC_BYTES> dac;        // r, g, b per entry, 0..63
};

// A display plugged into the device: checksums, PNG files, a window, ...
class VgaDisplay {
public:
    virtual ~VgaDisplay() = default;
    // The video mode was set: 0x13 opens the picture, 0x03 releases it.
    virtual void vga_mode_set(uint8_t /*mode*/) {}
    // A frame was captured at the start of a vertical retrace.
    virtual void vga_frame(const VgaFrame& frame) = 0;
    // False once the display cannot go on (a write failed): the run stops,
    // and vga_finish says why.
    virtual bool vga_ok() const { return true; }
    // The run is over: complete when it played to its end, false when it was
    // stopped part way (a display writing a file then removes it). Returns
    // what went wrong as one line naming the file, or "" when all is well.
    virtual std::string vga_finish(bool /*complete*/) { return {}; }
};

class VgaDevice;

// Decides where the beam is. Every read of the input status port asks it.
class VgaClock {
public:
    virtual ~VgaClock() = default;
    // Returns the input status byte (STATUS_VERTICAL_RETRACE while in retrace). The
    // clock calls device.begin_retrace() when a retrace begins and
    // device.end_retrace() when it ends.
    virtual uint8_t read_input_status(VgaDevice& device) = 0;
    virtual void delay_ms(uint32_t milliseconds) = 0;
};

enum class VgaPhase { display, retrace };

// Everything the adapter holds: video memory, the DAC and its port
// protocol, the mode, the beam phase and the frame count. A host that
// replays the demo from a scene start saves it there and puts it back.
struct VgaRegisters {
    std::array<uint8_t, VGA_VRAM_BYTES> vram{};
    std::array<uint8_t, VGA_DAC_BYTES> dac{};
    uint8_t write_index = 0;
    uint8_t write_component = 0;
    uint8_t read_index = 0;
    uint8_t read_component = 0;
    uint8_t mode = 0x03;
    VgaPhase phase = VgaPhase::display;
    uint64_t frames_captured = 0;
};

class VgaDevice {
public:
    VgaDevice();

    void set_clock(VgaClock* clock) { clock_ = clock; }
    void attach_display(VgaDisplay* display) { displays_.push_back(display); }
    void detach_all() { displays_.clear(); clock_ = nullptr; }

    // The state as at power-on (text mode, black, frame numbering from 0), or
    // one saved before; displays and clock stay attached and are not told.
    void reset() { r_ = VgaRegisters{}; }
    const VgaRegisters& registers() const { return r_; }
    void restore(const VgaRegisters& registers) { r_ = registers; }

    // The platform operations.
    void set_mode(uint8_t mode);
    void port_write(uint16_t port, uint8_t value);
    uint8_t port_read(uint16_t port);
    void memory_write(uint32_t offset, const uint8_t* source, uint32_t length);
    void delay_ms(uint32_t milliseconds);

    // Called by the clock.
    void begin_retrace();  // captures the frame and hands it to every display
    void end_retrace() { r_.phase = VgaPhase::display; }

    VgaPhase phase() const { return r_.phase; }
    uint8_t mode() const { return r_.mode; }
    uint64_t frames_captured() const { return r_.frames_captured; }
    std::span<const uint8_t, VGA_VRAM_BYTES> vram() const { return r_.vram; }
    std::span<const uint8_t, VGA_DAC_BYTES> dac() const { return r_.dac; }

private:
    VgaRegisters r_;
    VgaClock* clock_ = nullptr;
    std::vector<VgaDisplay*> displays_;
};

// The one adapter that the platform operations drive.
VgaDevice& vga_device();

// The video BIOS default palette of mode 13h, 6-bit components.
const std::array<uint8_t, VGA_DAC_BYTES>& vga_bios_palette();
