/*
 * Keeps the adapter's picture state in r_ and links it to the attached clock and displays. Port
 * and memory writes only change registers; begin_retrace() is what turns them into a frame for the
 * displays. A read of the input status goes to the clock, which may call back into begin_retrace()
 * or end_retrace() during that read.
 */
#include "platform/vga_device.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"

VgaDevice::VgaDevice() = default;

void VgaDevice::set_mode(uint8_t mode)
{
    r_.mode = mode;
    // Other modes, such as 0x03, leave the last picture and colours in the registers.
    if (mode == 0x13) {
        r_.vram.fill(0);
        r_.dac = vga_bios_palette();
    }
    r_.write_index = r_.write_component = 0;
    r_.read_index = r_.read_component = 0;
    r_.phase = VgaPhase::display;
    for (VgaDisplay* display : displays_)
        display->vga_mode_set(mode);
}

void VgaDevice::port_write(uint16_t port, uint8_t value)
{
    switch (port) {
    case PORT_DAC_WRITE_INDEX:
        r_.write_index = value;
        r_.write_component = 0;
        break;
    case PORT_DAC_READ_INDEX:
        r_.read_index = value;
        r_.read_component = 0;
        break;
    case PORT_DAC_DATA:
        // Entry 5, component 2 is byte 17. The mask keeps 6 bits, so 64 is stored as 0.
        r_.dac[r_.write_index * 3u + r_.write_component] = value & 63;
        if (++r_.write_component == 3) {
            r_.write_component = 0;
            ++r_.write_index;  // wraps at 256
        }
        break;
    default:
        break;  // no other port has an effect on this adapter
    }
}

uint8_t VgaDevice::port_read(uint16_t port)
{
    switch (port) {
    case PORT_DAC_DATA: {
        const uint8_t value = r_.dac[r_.read_index * 3u + r_.read_component];
        if (++r_.read_component == 3) {
            r_.read_component = 0;
            ++r_.read_index;
        }
        return value;
    }
    case PORT_INPUT_STATUS:
        if (clock_ == nullptr)
            return 0;
        return clock_->read_input_status(*this);
    default:
        return 0xFF;  // an unconnected port reads as all ones
    }
}

void VgaDevice::memory_write(uint32_t offset, const uint8_t* source, uint32_t length)
{
    if (offset >= VGA_VRAM_BYTES)
        return;
    // Cannot wrap, as offset is below 64000: 100 bytes at 63950 are cut to 50.
    const uint32_t count = std::min(length, VGA_VRAM_BYTES - offset);
    std::memcpy(r_.vram.data() + offset, source, count);
}

void VgaDevice::delay_ms(uint32_t milliseconds)
{
    if (clock_ != nullptr)
        clock_->delay_ms(milliseconds);
}

void VgaDevice::begin_retrace()
{
    r_.phase = VgaPhase::retrace;
    // The frame views the live registers, so a display must copy what it wants to keep.
    const VgaFrame frame{r_.frames_captured, r_.vram, r_.dac};
    ++r_.frames_captured;
    for (VgaDisplay* display : displays_)
        display->vga_frame(frame);
}

VgaDevice& vga_device()
{
    static VgaDevice device;
    return device;
}
