#pragma once
// The libzip functions the package reader uses, for archives that are not plain enough to read
// without it (see zip_directory.h). Where libzip is a shared library it is loaded on first use
// only, so that a process reading plain archives never maps it or the libraries it needs.

#include <string>

#include <zip.h>

namespace kestrel::workbook::package {

struct LibzipApi {
    decltype(&zip_error_init) error_init;
    decltype(&zip_error_fini) error_fini;
    decltype(&zip_error_strerror) error_strerror;
    decltype(&zip_source_buffer_create) source_buffer_create;
    decltype(&zip_source_free) source_free;
    decltype(&zip_open_from_source) open_from_source;
    decltype(&zip_discard) discard;
    decltype(&zip_get_num_entries) get_num_entries;
    decltype(&zip_get_name) get_name;
    decltype(&zip_stat_init) stat_init;
    decltype(&zip_stat_index) stat_index;
    decltype(&zip_fopen_index) fopen_index;
    decltype(&zip_fread) fread;
    decltype(&zip_fclose) fclose;
    decltype(&zip_strerror) strerror;
    decltype(&zip_file_strerror) file_strerror;
};

// The functions, or nullptr with the reason in why when the library cannot be loaded.
const LibzipApi* libzip_api(std::string& why);

}  // namespace kestrel::workbook::package
