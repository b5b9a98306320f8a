/*
 * Takes the launcher from the payload table to an exit code: the application is looked up first,
 * so a table without an executable entry fails before anything is made on disk, and each later
 * step starts only once the folder it needs exists.
 */
#include "launch.h"

#include "runtime_name.h"
#include "unpack.h"

namespace kestrel::launcher {

namespace {

const PayloadEntry* application_entry(std::span<const PayloadEntry> table) {
    for (const PayloadEntry& entry : table) {
        if (entry.executable) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

Result<int> launch(std::span<const PayloadEntry> table, const RunApplication& run) {
    const PayloadEntry* application = application_entry(table);
    if (application == nullptr) {
        return Error{"the launcher carries no application"};
    }
    Result<RandomBytes> random = draw_random_bytes();
    if (!random) {
        return random.error();
    }
    const std::string path = join_path(temporary_folder(), runtime_folder_name(random.value()));
    Result<RuntimeFolder> folder = create_runtime_folder(path);
    if (!folder) {
        return folder.error();
    }
    Status unpacked = unpack_payload(folder.value(), table);
    // A failed unpacking skips the run but not clean_up(), which also removes the files already
    // written.
    Result<int> exit_code = unpacked ? run(join_path(path, application->name)) : Result<int>(unpacked.error());
    clean_up(folder.value(), table);
    return exit_code;
}

}  // namespace kestrel::launcher
