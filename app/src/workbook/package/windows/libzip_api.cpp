/*
 * Hands out a constant table of the linked libzip functions; it cannot fail, so the reason string
 * is left untouched.
 */
#include "workbook/detail/package/libzip_api.h"

namespace kestrel::workbook::package {

// libzip is linked into the program here.
const LibzipApi* libzip_api(std::string&) {
    // The entries are matched by position, so their order must follow the fields of LibzipApi.
    static constexpr LibzipApi kApi{
        zip_error_init,  zip_error_fini,       zip_error_strerror, zip_source_buffer_create,
        zip_source_free, zip_open_from_source, zip_discard,        zip_get_num_entries,
        zip_get_name,    zip_stat_init,        zip_stat_index,     zip_fopen_index,
        zip_fread,       zip_fclose,           zip_strerror,       zip_file_strerror,
    };
    return &kApi;
}

}  // namespace kestrel::workbook::package
