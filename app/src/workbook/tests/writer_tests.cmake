# Checks of written workbooks by programs we did not write (openpyxl, LibreOffice) and through the
# command-line converter. The unit tests (writer_*.cpp) are built by tests/CMakeLists.txt.
add_executable(kestrel_write_rows ${CMAKE_CURRENT_LIST_DIR}/writer_tools/write_rows.cpp)
target_link_libraries(kestrel_write_rows PRIVATE kestrel_workbook)
set_target_properties(kestrel_write_rows PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

# Debian's python3 carries openpyxl; a python on the PATH from elsewhere may not.
find_program(KESTREL_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(KESTREL_SOFFICE soffice)
