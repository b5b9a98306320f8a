#include "generator-window/generator_worker.h"

#include <exception>

#include "generator-window/safe_save.h"

namespace kestrel {

namespace {

// The generator's contract is errors as values; an exception escaping it anyway must neither
// end the worker nor leave a temporary file behind, so it becomes an error here.
Error unexpected_failure(const std::exception& failure) {
    return Error{std::string("unexpected failure: ") + failure.what()};
}

}  // namespace

std::string run_job(Generator& generator, const HostJob& job) {
    try {
        if (job.op == RequestOp::Open) {
            Result<Json> rows = generator.open(job.path);
            if (!rows) return error_reply(rows.error().text, job.path);
            return open_reply(std::move(rows).value(), job.path);
        }
        if (job.op == RequestOp::Check) {
            // Answered as the save of the same request would be, without a file and without a path.
            Result<SaveReport> checked = generator.check(job.request);
            if (!checked) return error_reply(checked.error().text);
            return check_reply(checked.value());
        }
        SaveReport report;
        Status saved = safe_save(job.path, [&](OutFile& file) -> Status {
            try {
                Result<SaveReport> written = generator.save_reporting(file, job.request);
                if (!written) return written.error();
                report = std::move(written).value();
                return {};
            } catch (const std::exception& failure) {
                return unexpected_failure(failure);
            }
        });
        if (!saved) return error_reply(saved.error().text, job.path);
        return save_reply(job.path, report);
    } catch (const std::exception& failure) {
        // A check has no path, so its error stands alone.
        return error_reply(unexpected_failure(failure).text, job.path);
    }
}

std::jthread start_generator_worker(Generator& generator, JobChannel& jobs, ReplyChannel& replies,
                                    std::function<void()> wake) {
    return std::jthread([&generator, &jobs, &replies, wake = std::move(wake)] {
        while (std::optional<HostJob> job = jobs.receive()) {
            replies.send(run_job(generator, *job));
            if (wake) wake();
        }
    });
}

}  // namespace kestrel
