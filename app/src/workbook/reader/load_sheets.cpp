#include "workbook/detail/reader/load_sheets.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "base/channel.h"
#include "workbook/detail/package/failures.h"
#include "workbook/detail/package/relationships.h"

namespace kestrel::workbook::reader {

using kestrel::Result;

namespace {

// Sheets that the archive says inflate to this many bytes together are read on helper threads,
// a sheet each at a time, while this thread takes the next ones from the archive: worth threads
// only for sheets of some size, such as those of the templates.
constexpr std::uint64_t kThreadedBytes = 256u << 10;
// At most this many helpers. Each holds one sheet's text, and one run's document for each part of
// that sheet it reads side by side.
constexpr unsigned kMaxSheetReaders = 4;
// Beside larger sheets, a sheet shorter than this is read on this thread once the shared strings
// are: a thread of its own would cost about as much as reading it.
constexpr std::uint64_t kOwnSheetBytes = 128u << 10;

Result<package::TakenPart> take_sheet(const package::Package& package, const package::SheetEntry& entry) {
    if (!package.has_part(entry.part)) {
        return package::zip_failure("the sheet '" + entry.name + "' is stored in " + entry.part +
                                    ", which the package lacks");
    }
    return package.take_part(entry.part);
}

// Whether the shared strings are read, for the helpers that wait for them. A mutex and a
// condition rather than std::latch, whose wait never returns in the Windows programs' C++ library.
class StringsRead {
public:
    void mark() {
        {
            const std::lock_guard lock(mutex_);
            read_ = true;
        }
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return read_; });
    }
    bool done() {
        const std::lock_guard lock(mutex_);
        return read_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool read_ = false;
};

// A sheet's part as taken from the archive, on its way to a helper.
struct SheetToRead {
    std::size_t index = 0;
    package::TakenPart part;
};

}  // namespace

Result<std::vector<LoadedSheet>> load_sheets(const package::Package& package, const ColumnChoice& columns,
                                             const SheetRead& on_read) {
    auto workbook = package::workbook_part(package);
    if (!workbook) return workbook.error();
    auto entries = package::list_sheets(package, workbook.value());
    if (!entries) return entries.error();
    auto taken_strings = sheet::take_shared_strings(package, workbook.value());
    if (!taken_strings) return taken_strings.error();
    const std::vector<package::SheetEntry>& list = entries.value();
    std::vector<const sheet::ColumnFilter*> filters;
    filters.reserve(list.size());
    for (const package::SheetEntry& entry : list) filters.push_back(columns ? columns(entry) : nullptr);

    // This thread alone uses the archive: it takes the sheets' compressed bytes in order and
    // hands each to a helper, which inflates it, parses it a run of rows at a time and reads its
    // cells; sheets of one workbook are independent. Each sheet's outcome has its slot, and the
    // first failure in workbook order is the one returned, as a read of one sheet after the
    // other would meet it.
    std::vector<std::optional<Result<LoadedSheet>>> read(list.size());
    // The shared strings are read on this thread while the first sheets inflate on the helpers,
    // which read a large sheet's cells meanwhile and put in their texts once the table is there;
    // a smaller sheet is read once it is. A table that fails fails the workbook.
    Result<sheet::SharedStrings> strings = sheet::SharedStrings{};
    StringsRead strings_read;
    bool strings_started = false;
    const auto read_strings = [&] {
        if (strings_started) return;
        strings_started = true;
        struct MarkRead {
            StringsRead& read;
            ~MarkRead() { read.mark(); }
        } mark_read{strings_read};
        if (taken_strings.value()) strings = sheet::read_taken_strings(std::move(*taken_strings.value()));
    };
    const auto read_sheet = [&](std::size_t index, package::TakenPart part) {
        Result<std::string> bytes = std::move(part).inflate();
        std::optional<sheet::SheetCells> early;
        if (bytes && !strings_read.done()) {
            early = sheet::read_sheet_text_before_strings(list[index].part, bytes.value(), filters[index]);
        }
        strings_read.wait();
        if (!strings) return;
        if (!bytes) {
            read[index] = bytes.error();
            return;
        }
        // Cells that name an item beyond the table: read again, for that failure in its place.
        Result<sheet::SheetCells> cells =
            early && sheet::put_shared_strings(*early, strings.value())
                ? std::move(*early)
                : sheet::read_sheet_text(list[index].part, bytes.value(), strings.value(), filters[index]);
        std::string().swap(bytes.value());
        if (!cells) {
            read[index] = cells.error();
            return;
        }
        LoadedSheet sheet{list[index], std::move(cells).value()};
        if (on_read) on_read(index, sheet);
        read[index] = std::move(sheet);
    };
    std::uint64_t declared_total = 0;
    unsigned large_sheets = 0;
    for (const auto& entry : list) {
        const std::uint64_t size = package.declared_size(entry.part).value_or(0);
        declared_total += size;
        if (size >= kOwnSheetBytes) ++large_sheets;
    }
    const bool keep_small = large_sheets > 0;
    const unsigned helpers = declared_total < kThreadedBytes
                                 ? 0
                                 : std::min({std::max(std::thread::hardware_concurrency(), 1u), kMaxSheetReaders,
                                             keep_small ? large_sheets : static_cast<unsigned>(list.size())});
    Channel<SheetToRead> to_read(helpers);
    {
        std::vector<std::jthread> readers;
        readers.reserve(helpers);
        // A helper starts as its first sheet is taken, so that the first inflates while the next
        // helpers start. Fewer threads than hoped, perhaps none: this thread then reads the
        // sheets itself.
        bool start_failed = false;
        const auto start_helper = [&] {
            if (start_failed || readers.size() == helpers) return;
            try {
                readers.emplace_back([&] {
                    while (std::optional<SheetToRead> next = to_read.receive()) {
                        read_sheet(next->index, std::move(next->part));
                    }
                });
            } catch (const std::system_error&) {
                start_failed = true;
            }
        };
        // On every way out, the helpers finish the sheets they have and stop before they are joined.
        struct CloseOnExit {
            Channel<SheetToRead>& channel;
            ~CloseOnExit() { channel.close(); }
        } close_on_exit{to_read};
        // Helpers waiting for the table are let go on every way out, before they are joined.
        struct ReleaseOnExit {
            StringsRead& read;
            const bool& started;
            ~ReleaseOnExit() {
                if (!started) read.mark();
            }
        } release_on_exit{strings_read, strings_started};

        // As many sheets as there are helpers go out before the table is read: the channel holds
        // them all, so sending never waits for a helper that waits for the table.
        std::size_t sent = 0;
        std::vector<SheetToRead> kept;
        for (std::size_t index = 0; index < list.size(); ++index) {
            Result<package::TakenPart> part = take_sheet(package, list[index]);
            if (!part) {
                read[index] = part.error();
                break;
            }
            if (helpers > 0 && keep_small && package.declared_size(list[index].part).value_or(0) < kOwnSheetBytes) {
                kept.push_back(SheetToRead{index, std::move(part).value()});
                continue;
            }
            if (sent == readers.size()) start_helper();
            if (sent == readers.size()) read_strings();
            if (readers.empty()) {
                read_sheet(index, std::move(part).value());
                if (!strings || !read[index]->ok()) break;
            } else {
                to_read.send(SheetToRead{index, std::move(part).value()});
            }
            ++sent;
        }
        read_strings();
        // Then this thread reads its own sheets, and what no helper has taken yet, rather than wait.
        for (SheetToRead& sheet : kept) read_sheet(sheet.index, std::move(sheet.part));
        while (std::optional<SheetToRead> next = to_read.try_receive()) read_sheet(next->index, std::move(next->part));
    }
    if (!strings) return strings.error();

    std::vector<LoadedSheet> sheets;
    sheets.reserve(list.size());
    for (std::size_t index = 0; index < list.size() && read[index]; ++index) {
        if (!read[index]->ok()) return read[index]->error();
        sheets.push_back(std::move(*read[index]).value());
    }
    return sheets;
}

}  // namespace kestrel::workbook::reader
