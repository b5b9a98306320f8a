#pragma once
// The generator worker: the one background thread that runs the Generator's open, save and
// check, one job at a time in the order the jobs were sent, and hands each reply back to the UI thread.

#include <functional>
#include <string>
#include <thread>

#include "base/channel.h"
#include "generator-window/generator.h"
#include "generator-window/host_request.h"

namespace kestrel {

struct HostJob {
    RequestOp op = RequestOp::Open;  // Open, Save or Check
    std::string path;                // the file to open, or the target the user chose to save to; empty for Check
    Json request;                    // the whole request, rows and format included
};

using JobChannel = Channel<HostJob>;
// Replies as the compact JSON text that is posted to the page.
using ReplyChannel = Channel<std::string>;

// Works one job and returns its reply. A save goes through the safe save, so the target is
// replaced only by a complete file; a check writes nothing.
std::string run_job(Generator& generator, const HostJob& job);

// Receives jobs until the job channel is closed and empty; after queuing each reply it calls
// wake so the UI thread's loop posts it. The thread ends on its own once jobs is closed, so close
// jobs before the thread is joined.
std::jthread start_generator_worker(Generator& generator, JobChannel& jobs, ReplyChannel& replies,
                                    std::function<void()> wake);

}  // namespace kestrel
