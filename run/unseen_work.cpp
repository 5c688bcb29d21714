/*
 * Does a worker's one request by playing the demo in a Session with a display attached that writes
 * to the player's pipe. unseen_work() picks the maker; each sets the Session to the wanted range,
 * attaches its display, starts it and waits. Thumbnails go out as their frames pass, while a clip
 * goes to the recording and the pipe gets only progress and a last word. The bytes must keep the
 * order their reader expects, since nothing in the stream marks where a picture begins.
 */
#include "run/unseen_work.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "run/display_registry.h"
#include "run/session.h"
#include "run/thumbnail_cache.h"

namespace {

// Makes the wanted frames' thumbnails as they pass and sends each one (its
// frame number, its pixels, its DAC).
class ThumbnailSender final : public VgaDisplay {
public:
    // Both are kept by reference and must outlive the sender.
    ThumbnailSender(const UnseenRequest& request, UnseenPipe& pipe) : request_(request), pipe_(pipe) {}
    void vga_frame(const VgaFrame& frame) override
    {
        // Frames between the wanted ones pass unsent. After a failed write nothing more goes out,
        // as the reader could no longer tell where a picture starts.
        if (!ok_ || !std::binary_search(request_.frames.begin(), request_.frames.end(), frame.number))
            return;
        thumbnail_make(frame, request_.width, request_.height, thumbnail_);
        // A uint64_t of its own, so that exactly the 8 bytes ThumbnailCache::receive() reads are
        // sent.
        const uint64_t number = frame.number;
        ok_ = pipe_.write(&number, sizeof number) &&
              pipe_.write(thumbnail_.pixels.data(), thumbnail_.pixels.size()) &&
              pipe_.write(thumbnail_.dac.data(), thumbnail_.dac.size());
    }
    bool vga_ok() const override { return ok_; }

private:
    const UnseenRequest& request_;
    UnseenPipe& pipe_;
    Thumbnail thumbnail_;
    bool ok_ = true;
};

// Hands the frames to the recording, tells the player of each one, and
// keeps the recording's last word for the player.
class ClipWriter final : public VgaDisplay {
public:
    ClipWriter(std::unique_ptr<RunDisplay> recording, UnseenPipe& pipe)
        : recording_(std::move(recording)), pipe_(pipe)
    {
    }
    void vga_mode_set(uint8_t mode) override { recording_->vga_mode_set(mode); }
    void vga_frame(const VgaFrame& frame) override
    {
        recording_->vga_frame(frame);
        // Sent after the recording has been given the frame, so the player's count never runs
        // ahead of it. Once a write fails heard_ stays false and no further byte is tried.
        heard_ = heard_ && pipe_.write(&CLIP_PROGRESS, 1);
    }
    bool vga_ok() const override { return heard_ && recording_->vga_ok(); }
    std::string vga_finish(bool complete) override
    {
        // Kept for make_clip(), which sends it after the progress bytes, and not passed on as this
        // display's own error.
        error = recording_->vga_finish(complete);
        return {};
    }

    std::string error;

private:
    std::unique_ptr<RunDisplay> recording_;
    UnseenPipe& pipe_;
    bool heard_ = true;
};

// Both ends are included: for frames 100, 250 and 900 the run starts at 100 and ends at 900.
SessionOptions run_options(DataFileSource* data, const volatile std::sig_atomic_t* signal_flag,
                           uint64_t first, uint64_t last)
{
    // From the first frame wanted on: the frames before are played unseen,
    // as a seek plays them.
    SessionOptions options;
    options.data_files = data;
    options.start_at = first;
    options.end_at = last;
    options.signal_flag = signal_flag;
    return options;
}

int make_thumbnails(const UnseenRequest& request, DataFileSource* data, UnseenPipe& out,
                    const volatile std::sig_atomic_t* signal_flag)
{
    // front() and back() below need at least one frame.
    if (request.frames.empty())
        return 0;
    Session session(run_options(data, signal_flag, request.frames.front(), request.frames.back()));
    ThumbnailSender sender(request, out);
    session.attach(sender);
    std::string error;
    if (!session.start(error)) {
        unseen_work_fail(request, out, error);
        return 1;
    }
    // A run that fails after its start sends no THUMBNAIL_ERROR: receive() sees the pipe end early
    // and reports the exit status instead.
    return session.wait() == 0 ? 0 : 1;
}

// The clip's last word: its error, "" when it is saved.
void send_clip_result(UnseenPipe& out, const std::string& error)
{
    // A saved clip sends just the two marks; an error "disk full" goes between them. Each write is
    // tried only if the one before it got through.
    if (out.write(&CLIP_RESULT, 1) && out.write(error.data(), error.size()))
        out.write(&CLIP_RESULT_END, 1);
}

// Every way through ends in one send_clip_result(), so the player gets a last word even when no
// recording could be made.
int make_clip(const UnseenRequest& request, DataFileSource* data, UnseenPipe& out,
              const volatile std::sig_atomic_t* signal_flag)
{
    std::string error;
    bool saved = false;
    if (const DisplayKind* kind = display_kind_with_flag("--record"); kind == nullptr) {
        error = "this build has no video export";
    } else {
        DisplayArgs args;
        args.values["--record"] = request.path;
        DisplayContext context{request.first, request.last, true};
        context.processors = request.processors;
        context.signal_flag = signal_flag;
        if (std::unique_ptr<RunDisplay> recording = kind->make(args, context, error)) {
            Session session(run_options(data, signal_flag, request.first, request.last));
            ClipWriter writer(std::move(recording), out);
            session.attach(writer);
            if (session.start(error)) {
                const int status = session.wait();
                // Read only after wait(), as vga_finish() fills it during the run.
                error = writer.error;
                saved = status == 0 && error.empty() && session.completed();
                // An empty error would tell the player that the clip was saved, so a run cut short
                // without one is given words here.
                if (!saved && error.empty())
                    error = "the run stopped";
            }
        }
    }
    send_clip_result(out, error);
    return saved ? 0 : 1;
}

}  // namespace

int unseen_work(const UnseenRequest& request, DataFileSource* data, UnseenPipe& out,
                const volatile std::sig_atomic_t* signal_flag)
{
    return request.make == UnseenRequest::Make::clip ? make_clip(request, data, out, signal_flag)
                                                     : make_thumbnails(request, data, out, signal_flag);
}

// For thumbnails the error should be a single line: receive() stops at the first '\n' and takes at
// most 4096 bytes.
void unseen_work_fail(const UnseenRequest& request, UnseenPipe& out, const std::string& error)
{
    if (request.make == UnseenRequest::Make::clip) {
        send_clip_result(out, error);
        return;
    }
    const std::string line = error + "\n";
    if (out.write(&THUMBNAIL_ERROR, sizeof THUMBNAIL_ERROR))
        out.write(line.data(), line.size());
}
