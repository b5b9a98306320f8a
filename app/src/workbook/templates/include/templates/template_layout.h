#pragma once
// What the two template workbooks contain, as plain data. The generator turns this into
// worksheets; nothing here knows about the xlsx library.

#include <array>
#include <cstdint>
#include <string_view>

namespace kestrel::templates {

enum class Numbering {
    Word,  // PLC numbers count 16-bit words: one number per 16 bit rows
    Byte,  // PLC numbers count bytes: one number per 8 bit rows
};

struct IoSheetLayout {
    std::string_view name;
    std::uint32_t first_address;  // bit address of row 3, in both halves
    std::uint32_t bit_rows;       // one row per bit, from row 3 on
    std::string_view input_heading;
    std::string_view output_heading;
    bool memory;         // column E carries the controller's offset input numbers
    bool spare_columns;  // formatted empty cells in O to R
};

// On the memory sheet the controller numbers its inputs 5200 above the outputs they mirror,
// except for the first row, which keeps the plain address.
inline constexpr std::uint32_t kMemoryInputOffset = 5200;

inline constexpr std::uint32_t kRowsPerWord = 16;
inline constexpr std::uint32_t kRowsPerByte = 8;

inline constexpr std::string_view kIoTitle = "PLC&Robot IO mapping support ";

struct VariableSheetLayout {
    std::string_view name;
    // Titles per page (0..2) and per kind (B, R, D).
    std::array<std::array<std::string_view, 3>, 3> titles;
};

inline constexpr std::string_view kVariableSheetName = "B,R,D 변수";
inline constexpr std::uint32_t kVariablePages = 3;
inline constexpr std::uint32_t kVariableRowsPerPage = 50;  // data rows of one page
inline constexpr std::uint32_t kVariableCount = 256;       // numbers 0..255 of each kind
// Page p starts on row 1 + 53 p: title row, heading row, 50 data rows, one empty row.
inline constexpr std::uint32_t kVariablePageStride = kVariableRowsPerPage + 3;

struct TemplateLayout {
    Numbering numbering;
    std::array<IoSheetLayout, 4> io_sheets;
    VariableSheetLayout variables;
};

inline constexpr std::string_view kUpperToRobot = "상위 -> Robot";
inline constexpr std::string_view kRobotToUpper = "Robot -> 상위";
inline constexpr std::string_view kLowerToRobot = "하위 -> Robot";
inline constexpr std::string_view kRobotToLower = "Robot -> 하위";

// The same in both templates.
inline constexpr IoSheetLayout kMemorySheet = {"IO_Memory", 12800, 1024, kUpperToRobot, kRobotToUpper, true, false};

constexpr std::array<IoSheetLayout, 4> io_sheets(std::uint32_t slave_rows) {
    return {{
        {"IO_Standard", 0, 128, kUpperToRobot, kRobotToUpper, false, false},
        {"IO_Fieldbus_slave", 512, slave_rows, kUpperToRobot, kRobotToUpper, false, true},
        {"IO_Fieldbus_master", 6656, 2048, kLowerToRobot, kRobotToLower, false, true},
        kMemorySheet,
    }};
}

inline constexpr TemplateLayout kWordNumbered{
    Numbering::Word,
    io_sheets(2048),
    {kVariableSheetName,
     {{
         {"B (byte) 변수", "R (Int32) 변수", "D (Double) 변수"},
         {"B (byte) 변수", "R (Int32) 변수", "D (Double) 변수"},
         {"B (byte) 변수", "R (Int32) 변수", "D (Double) 변수"},
     }}},
};

// The byte-numbered workbook has a shorter slave sheet (addresses 512..2047) and its own titles.
inline constexpr TemplateLayout kByteNumbered{
    Numbering::Byte,
    io_sheets(1536),
    {kVariableSheetName,
     {{
         {"B (byte) 변수", "R (Int32) 변수", "D (Double) 변수 표준화 자료"},
         {"정수 (B) 변수 표준화 자료", "정수 (B) 변수 표준화 자료", "실수 (D) 변수 표준화 자료"},
         {"정수 (B) 변수 표준화 자료", "정수 (B) 변수 표준화 자료", "실수 (D) 변수 표준화 자료"},
     }}},
};

}  // namespace kestrel::templates
