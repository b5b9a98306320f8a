/*
 * Opens libzip at run time and collects the addresses of its functions in one table. The first
 * call of libzip_api() runs load(), which looks the functions up one after another. The outcome,
 * good or bad, stays in a static, so a failed load is not tried again and later calls report the
 * same reason. Callers get a complete table or nullptr, not a partly filled one.
 */
#include "workbook/detail/package/libzip_api.h"

#include <dlfcn.h>

namespace kestrel::workbook::package {

namespace {

// The soname of the libzip whose zip.h this is compiled against.
constexpr const char* kLibzip = "libzip.so.4";

struct Loaded {
    LibzipApi api{};
    std::string failure;  // empty when every function was found
};

template <class Function>
void find(void* library, const char* name, Function& function, std::string& failure) {
    // Once a lookup has failed the rest do nothing, so the message names the first function that
    // is missing.
    if (!failure.empty()) return;
    void* symbol = dlsym(library, name);
    if (!symbol) {
        failure = std::string("libzip lacks ") + name;
        return;
    }
    // Function is deduced from the table's field, so the cast takes that field's type; nothing
    // checks that the name passed in belongs to the field.
    function = reinterpret_cast<Function>(symbol);
}

Loaded load() {
    Loaded loaded;
    void* library = dlopen(kLibzip, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror() hands out its message once and then clears it, so the result is kept before it
        // is tested.
        const char* why = dlerror();
        loaded.failure = why ? why : "libzip cannot be loaded";
        return loaded;
    }
    LibzipApi& api = loaded.api;
    std::string& failure = loaded.failure;
    find(library, "zip_error_init", api.error_init, failure);
    find(library, "zip_error_fini", api.error_fini, failure);
    find(library, "zip_error_strerror", api.error_strerror, failure);
    find(library, "zip_source_buffer_create", api.source_buffer_create, failure);
    find(library, "zip_source_free", api.source_free, failure);
    find(library, "zip_open_from_source", api.open_from_source, failure);
    find(library, "zip_discard", api.discard, failure);
    find(library, "zip_get_num_entries", api.get_num_entries, failure);
    find(library, "zip_get_name", api.get_name, failure);
    find(library, "zip_stat_init", api.stat_init, failure);
    find(library, "zip_stat_index", api.stat_index, failure);
    find(library, "zip_fopen_index", api.fopen_index, failure);
    find(library, "zip_fread", api.fread, failure);
    find(library, "zip_fclose", api.fclose, failure);
    find(library, "zip_strerror", api.strerror, failure);
    find(library, "zip_file_strerror", api.file_strerror, failure);
    // The library stays loaded for the rest of the process, as a linked one would.
    return loaded;
}

}  // namespace

const LibzipApi* libzip_api(std::string& why) {
    // Loaded once, by whichever thread needs it first.
    static const Loaded loaded = load();
    if (!loaded.failure.empty()) {
        why = loaded.failure;
        return nullptr;
    }
    return &loaded.api;
}

}  // namespace kestrel::workbook::package
