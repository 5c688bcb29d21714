#include "platform/vga_device.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint16_t PORT_DAC_READ_INDEX = 0x3C7;
constexpr uint16_t PORT_DAC_WRITE_INDEX = 0x3C8;
constexpr uint16_t PORT_DAC_DATA = 0x3C9;
constexpr uint16_t PORT_INPUT_STATUS = 0x3DA;
}  // namespace

VgaDevice::VgaDevice() = default;

void VgaDevice::set_mode(uint8_t mode)
{
    mode_ = mode;
    if (mode == 0x13) {
        vram_.fill(0);
        dac_ = vga_bios_palette();
    }
    write_index_ = write_component_ = 0;
    read_index_ = read_component_ = 0;
    phase_ = VgaPhase::display;
    for (VgaDisplay* display : displays_)
        display->vga_mode_set(mode);
}

void VgaDevice::port_write(uint16_t port, uint8_t value)
{
    switch (port) {
    case PORT_DAC_WRITE_INDEX:
        write_index_ = value;
        write_component_ = 0;
        break;
    case PORT_DAC_READ_INDEX:
        read_index_ = value;
        read_component_ = 0;
        break;
    case PORT_DAC_DATA:
        dac_[write_index_ * 3u + write_component_] = value & 63;
        if (++write_component_ == 3) {
            write_component_ = 0;
            ++write_index_;  // wraps at 256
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
        const uint8_t value = dac_[read_index_ * 3u + read_component_];
        if (++read_component_ == 3) {
            read_component_ = 0;
            ++read_index_;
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
    const uint32_t count = std::min(length, VGA_VRAM_BYTES - offset);
    std::memcpy(vram_.data() + offset, source, count);
}

void VgaDevice::delay_ms(uint32_t milliseconds)
{
    if (clock_ != nullptr)
        clock_->delay_ms(milliseconds);
}

void VgaDevice::begin_retrace()
{
    phase_ = VgaPhase::retrace;
    const VgaFrame frame{frames_captured_, vram_, dac_};
    ++frames_captured_;
    for (VgaDisplay* display : displays_)
        display->vga_frame(frame);
}

VgaDevice& vga_device()
{
    static VgaDevice device;
    return device;
}
