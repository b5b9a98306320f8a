// Build-time tool: writes the word-numbered and the byte-numbered template workbooks.
//   kestrel_template_generator OUT_DIR
// Each file is written beside its final name first and renamed when complete, so a failed
// run never leaves a half-written template for the embedding step to pick up.

#include "io_sheet.h"
#include "templates/template_layout.h"
#include "template_styles.h"
#include "variable_sheet.h"

#include <xlsxwriter.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

using namespace kestrel::templates;

// A fixed creation time keeps the build reproducible: the same sources give the same bytes.
constexpr time_t kCreated = 1704067200;  // 2024-01-01 00:00:00 UTC

// Builds one template and returns whether it reached its final name; each failure is printed here,
// so the caller only needs the result.
bool write_template(const TemplateLayout& layout, const std::filesystem::path& target) {
    // The suffix keeps the partial file in the target's directory, so the rename does not have to
    // cross file systems.
    const std::filesystem::path partial = target.string() + ".partial";
    lxw_workbook* workbook = workbook_new(partial.c_str());
    if (!workbook) {
        std::fprintf(stderr, "cannot create %s\n", partial.c_str());
        return false;
    }

    char title[] = "I/O mapping template";
    char application[] = "Kestrel Label Gen";
    lxw_doc_properties properties{};
    properties.title = title;
    properties.comments = application;
    // Left at zero, this field would make the library stamp the current time.
    properties.created = kCreated;
    workbook_set_properties(workbook, &properties);

    // The formats are made from this workbook and shared by its sheets; they must not be used
    // after workbook_close.
    const IoFormats io_formats = make_io_formats(workbook);
    const VariableFormats variable_formats = make_variable_formats(workbook);

    lxw_error error = LXW_NO_ERROR;
    for (const IoSheetLayout& sheet_layout : layout.io_sheets) {
        const std::string name(sheet_layout.name);
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, name.c_str());
        if (!sheet) {
            // A null sheet comes without an error code, so one is set here to make the checks
            // below see a failure.
            error = LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
            break;
        }
        error = write_io_sheet(sheet, sheet_layout, layout.numbering, io_formats);
        if (error != LXW_NO_ERROR) break;
    }
    // The variable sheet comes last, after the four I/O sheets, and is skipped once one of them
    // has failed.
    if (error == LXW_NO_ERROR) {
        const std::string name(layout.variables.name);
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, name.c_str());
        error = sheet ? write_variable_sheet(sheet, layout.variables, variable_formats)
                      : LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
    }

    // Called after a failure too, because closing also frees the workbook. The package is
    // assembled and written at this point, so problems such as a full disk can first appear here;
    // an earlier error takes precedence in the message.
    const lxw_error closed = workbook_close(workbook);
    if (error == LXW_NO_ERROR) error = closed;
    if (error != LXW_NO_ERROR) {
        std::fprintf(stderr, "writing %s failed: %s\n", target.c_str(), lxw_strerror(error));
        std::error_code ignored;
        // A failed removal is ignored, since the error that matters has already been printed.
        std::filesystem::remove(partial, ignored);
        return false;
    }

    std::error_code renamed;
    // Replaces a template left by an earlier run.
    std::filesystem::rename(partial, target, renamed);
    if (renamed) {
        std::fprintf(stderr, "cannot rename %s to %s: %s\n", partial.c_str(), target.c_str(),
                     renamed.message().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out_dir = argv[1];
    std::error_code made;
    std::filesystem::create_directories(out_dir, made);
    // A directory that already exists is not an error.
    if (made) {
        std::fprintf(stderr, "cannot create %s: %s\n", out_dir.c_str(), made.message().c_str());
        return 1;
    }
    // The second template is attempted only if the first succeeds; if the second fails, the first
    // stays in place and the exit code is 1.
    const bool ok = write_template(kWordNumbered, out_dir / "word-numbered.xlsx") &&
                    write_template(kByteNumbered, out_dir / "byte-numbered.xlsx");
    return ok ? 0 : 1;
}
