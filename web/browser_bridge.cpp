/*
 * Carries calls out of the WebAssembly module to functions set on its Module object, each through
 * a small JavaScript stub with a C++ wrapper. A stub whose receiver is not set does nothing, so a
 * page takes only the messages it wants. Text is decoded into JavaScript strings, while pixels go
 * as views of the module's memory. The waits suspend the C++ stack instead, and page events run
 * until it resumes.
 */
#include "browser_bridge.h"

#include <cmath>

#include <emscripten.h>

// clang-format off
EM_JS(void, js_mode, (int mode), {
    if (Module.demoMode) Module.demoMode(mode);
});
// subarray gives a view, not a copy: the 256000 bytes are the caller's buffer, which the next
// frame may overwrite.
EM_JS(void, js_frame, (const uint8_t* rgba, int number), {
    if (Module.demoFrame) Module.demoFrame(HEAPU8.subarray(rgba, rgba + 320 * 200 * 4), number);
});
EM_JS(void, js_checksum_lines, (const char* text), {
    if (Module.demoChecksumLines) Module.demoChecksumLines(UTF8ToString(text));
});
EM_JS(void, js_held, (int frame), {
    if (Module.demoHeld) Module.demoHeld(frame);
});
EM_JS(void, js_prerolled, (), {
    if (Module.demoPrerolled) Module.demoPrerolled();
});
EM_JS(void, js_finished, (int status), {
    if (Module.demoFinished) Module.demoFinished(status);
});
EM_JS(void, js_view, (const char* json), {
    if (Module.demoView) Module.demoView(UTF8ToString(json));
});
// A strip row is 256 pixels of 4 bytes, hence 1024. A null picture arrives as 0 and must become
// null, not a view of address 0.
EM_JS(void, js_study, (const char* json, const uint8_t* palette, const uint8_t* strip, int rows,
                      const uint8_t* picture), {
    if (Module.demoStudy)
        Module.demoStudy(UTF8ToString(json), HEAPU8.subarray(palette, palette + 1024),
                         HEAPU8.subarray(strip, strip + rows * 1024), rows,
                         picture ? HEAPU8.subarray(picture, picture + 320 * 200 * 4) : null);
});
// A message to itself: it comes after the events already queued.
EM_ASYNC_JS(void, js_yield, (), {
    await new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => { channel.port1.close(); resolve(); };
        channel.port2.postMessage(0);
    });
});
// The timer or a call of demoWake ends the wait, and done() clears both. There is one demoWake
// slot, so waits must not overlap.
EM_ASYNC_JS(void, js_wait, (double milliseconds), {
    await new Promise((resolve) => {
        const done = () => { clearTimeout(timer); Module.demoWake = null; resolve(); };
        const timer = setTimeout(done, milliseconds);
        Module.demoWake = done;
    });
});
// clang-format on

void bridge_mode(int mode)
{
    js_mode(mode);
}

void bridge_frame(const uint8_t* rgba, int number)
{
    js_frame(rgba, number);
}

void bridge_checksum_lines(const char* text)
{
    js_checksum_lines(text);
}

void bridge_held(int frame)
{
    js_held(frame);
}

void bridge_prerolled()
{
    js_prerolled();
}

void bridge_finished(int status)
{
    js_finished(status);
}

void bridge_view(const char* json)
{
    js_view(json);
}

void bridge_study(const char* json, const uint8_t* palette, const uint8_t* strip, int rows,
                  const uint8_t* picture)
{
    js_study(json, palette, strip, rows, picture);
}

double bridge_now_ms()
{
    return emscripten_get_now();
}

void bridge_sleep_ms(double milliseconds)
{
    // Rounded up because the cast drops fractions: 0.4 ms sleeps 1 ms, not 0.
    if (milliseconds <= 0)
        js_yield();
    else
        emscripten_sleep(static_cast<unsigned>(std::ceil(milliseconds)));
}

void bridge_wait_ms(double milliseconds)
{
    js_wait(milliseconds);
}

void bridge_yield()
{
    js_yield();
}
