// An unseen run's work, in the worker (host/unseen_worker.h): what a
// request asks for, made by a headless Session of its own and written to
// the player in the framing its reader expects.
//
//   thumbnails  for each frame asked for, as the run passes it: its number
//               (8 bytes, the machine's order), width x height pixels, its
//               DAC (VGA_DAC_BYTES); on a failure the number
//               THUMBNAIL_ERROR and the error, a line ending in '\n'.
//   clip        a CLIP_PROGRESS byte per frame the recording has taken,
//               then CLIP_RESULT, the error ("" when the clip is saved)
//               and CLIP_RESULT_END. Once the player has gone the run stops
//               and the recording removes what it had written.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>

#include "platform/data_files.h"
#include "run/unseen_run.h"

inline constexpr uint64_t THUMBNAIL_ERROR = ~uint64_t{0};
inline constexpr char CLIP_PROGRESS = '.';
inline constexpr char CLIP_RESULT = '\n';
inline constexpr char CLIP_RESULT_END = '\0';

// Makes what `request` asks from the data files `data` and writes it to
// `out`; `signal_flag` (may be null) stops the run as a player's does.
// Returns the worker's exit status.
int unseen_work(const UnseenRequest& request, DataFileSource* data, UnseenPipe& out,
                const volatile std::sig_atomic_t* signal_flag);
// Says, in the request's framing, that nothing could be made and why.
void unseen_work_fail(const UnseenRequest& request, UnseenPipe& out, const std::string& error);
