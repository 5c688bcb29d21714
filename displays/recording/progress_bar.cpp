/*
 * Turns a count of finished frames into one terminal line that is redrawn in place. Each frame
 * goes through frame_done, which counts it and, when enough time has passed, calls draw; draw
 * works out a rate from its samples and lets progress_line build the text. progress_line keeps no
 * state, so the same numbers give the same text. end comes last: it draws once more and switches
 * the drawing off.
 */
#include "displays/recording/progress_bar.h"

#include <algorithm>
#include <cmath>

#include "run/os/system_os.h"

namespace {

std::string clock_text(double seconds)
{
    // Rounding to whole seconds comes before the split, so 59.6 gives 1:00 and not 0:60. Minutes
    // run on past an hour: 3725 s gives 62:05.
    const long total = std::lround(std::max(0.0, seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}


}  // namespace

std::string progress_line(uint64_t done, uint64_t total, double seconds, int columns,
                          double recent_fps)
{
    // Frames can outnumber the expected total (a longer demo); the bar then stays full.
    const uint64_t shown_total = std::max(total, done);
    const double fps = recent_fps >= 0 ? recent_fps
                       : seconds > 0 ? static_cast<double>(done) / seconds
                                     : 0.0;
    char counts[96];
    if (done > 0 && fps > 0) {
        const double left = static_cast<double>(shown_total - done) / fps;
        std::snprintf(counts, sizeof counts, " %llu/%llu frames  %.1f fps  %s left",
                      static_cast<unsigned long long>(done),
                      static_cast<unsigned long long>(shown_total), fps, clock_text(left).c_str());
    } else {
        std::snprintf(counts, sizeof counts, " %llu/%llu frames",
                      static_cast<unsigned long long>(done),
                      static_cast<unsigned long long>(shown_total));
    }
    const std::string tail = counts;
    // Room for the longest usual tail, so the bar keeps its width as the numbers change.
    const int tail_room = std::max(static_cast<int>(tail.size()), 46);
    // With a tail of up to 46 characters, 80 columns leave 80 - 1 - 46 - 2 = 31 cells: the last
    // column stays empty and two go to the brackets. Below 54 columns fewer than 5 cells remain
    // and the text stands alone, without its leading space.
    const int bar_width = std::min(40, columns - 1 - tail_room - 2);
    if (bar_width < 5)
        return tail.substr(1, static_cast<size_t>(std::max(0, columns - 1)));
    // done cannot exceed shown_total, so filled stays within bar_width; 0 of 0 frames counts as
    // full, which avoids a division by zero.
    const int filled = shown_total == 0 ? bar_width
                                        : static_cast<int>(static_cast<double>(done) * bar_width /
                                                           static_cast<double>(shown_total));
    return "[" + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(bar_width - filled), '-') + "]" + tail;
}

bool progress_is_terminal(std::FILE* stream)
{
    return system_os::is_terminal(stream);
}

ProgressBar::ProgressBar(std::FILE* out, bool enabled, uint64_t total)
    : out_(out), enabled_(enabled), total_(total), start_(Clock::now()), last_draw_(start_)
{
}

void ProgressBar::frame_done()
{
    ++done_;
    if (!enabled_)
        return;
    const Clock::time_point now = Clock::now();
    if (!drawn_ || now - last_draw_ >= std::chrono::milliseconds(100)) {
        last_draw_ = now;
        draw();
    }
}

void ProgressBar::draw()
{
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // The rate over the last 10 s, from 2 s in; nothing before that.
    constexpr double SETTLE = 2.0, WINDOW = 10.0;
    double recent = 0;
    if (seconds >= SETTLE) {
        samples_.emplace_back(now, done_);
        // Two samples stay however old they are, so draws more than 10 s apart still have a span
        // to measure.
        while (samples_.size() > 2 &&
               std::chrono::duration<double>(now - samples_.front().first).count() > WINDOW)
            samples_.pop_front();
        const double span = std::chrono::duration<double>(now - samples_.front().first).count();
        // With less than a second of samples, as at the first draw after SETTLE where the span is
        // 0, the average since the start is used.
        recent = span >= 1.0 ? static_cast<double>(done_ - samples_.front().second) / span
                             : static_cast<double>(done_) / seconds;
    }
    if (done_ >= total_)
        recent = -1;  // the average, for the last line
    std::fprintf(out_, "\r%s\033[K",
                 progress_line(done_, total_, seconds, system_os::terminal_columns(out_), recent).c_str());
    std::fflush(out_);
    drawn_ = true;
}

void ProgressBar::end()
{
    if (!enabled_)
        return;
    draw();
    std::fputc('\n', out_);
    std::fflush(out_);
    // A later frame_done or a second end now draws nothing.
    enabled_ = false;
}
