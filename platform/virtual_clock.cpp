/*
 * Flips the device between display and retrace at each status read.
 */
#include "platform/virtual_clock.h"

uint8_t virtual_input_status(VgaDevice& device)
{
    if (device.phase() == VgaPhase::display) {
        device.begin_retrace();
        return STATUS_VERTICAL_RETRACE;
    }
    device.end_retrace();
    return 0;
}
