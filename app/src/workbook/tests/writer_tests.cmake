# Checks of written workbooks by programs we did not write (openpyxl, LibreOffice) and through the
# command-line converter. The unit tests (writer_*.cpp) are built by tests/CMakeLists.txt.
add_executable(kestrel_write_rows ${CMAKE_CURRENT_LIST_DIR}/writer_tools/write_rows.cpp)
target_link_libraries(kestrel_write_rows PRIVATE kestrel_workbook)
set_target_properties(kestrel_write_rows PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

# Debian's python3 carries openpyxl; a python on the PATH from elsewhere may not.
find_program(KESTREL_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(KESTREL_SOFFICE soffice)

if(KESTREL_SYSTEM_PYTHON)
  add_test(NAME workbook_writer.openpyxl
    COMMAND ${KESTREL_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/writer_openpyxl_test.py
            $<TARGET_FILE:kestrel_write_rows> ${CMAKE_CURRENT_BINARY_DIR}/writer_openpyxl)
  set_tests_properties(workbook_writer.openpyxl PROPERTIES TIMEOUT 600)
  if(KESTREL_SOFFICE)
    add_test(NAME workbook_writer.libreoffice
      COMMAND ${KESTREL_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/writer_libreoffice_test.py
              $<TARGET_FILE:kestrel_write_rows> ${KESTREL_SOFFICE} ${CMAKE_CURRENT_BINARY_DIR}/writer_libreoffice)
    # A first start of LibreOffice on a fresh profile can take long on a busy machine.
    set_tests_properties(workbook_writer.libreoffice PROPERTIES TIMEOUT 600)
  endif()
  if(EXISTS ${CMAKE_SOURCE_DIR}/app/src/convert/CMakeLists.txt)
    add_test(NAME workbook_writer.convert
      COMMAND ${KESTREL_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/writer_convert_test.py
              $<TARGET_FILE:kestrel_convert> ${CMAKE_CURRENT_BINARY_DIR}/writer_convert)
    set_tests_properties(workbook_writer.convert PROPERTIES TIMEOUT 300)
  endif()
endif()
