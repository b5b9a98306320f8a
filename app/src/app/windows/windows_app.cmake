# The application on Windows: a GUI program (no console) with icon group 1, the version block and
# a manifest among its resources, and the WebView2 loader beside it in bin/, as the launcher
# carries it.
enable_language(RC)
set(KESTREL_APP_MANIFEST ${CMAKE_CURRENT_LIST_DIR}/Kestrel_Label_Gen.manifest)
configure_file(${CMAKE_CURRENT_LIST_DIR}/resources.rc.in ${CMAKE_CURRENT_BINARY_DIR}/resources.rc @ONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/resources.rc PROPERTIES
  OBJECT_DEPENDS "${KESTREL_ICON_FILE};${KESTREL_APP_MANIFEST}")

add_library(kestrel_app_icon STATIC icon_images.cpp)
target_include_directories(kestrel_app_icon PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

add_executable(kestrel_app WIN32 windows/main.cpp startup.cpp command_line.cpp ${CMAKE_CURRENT_BINARY_DIR}/resources.rc)
set_target_properties(kestrel_app PROPERTIES OUTPUT_NAME Kestrel_Label_Gen_V2.0)
target_include_directories(kestrel_app PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kestrel_app PRIVATE
  kestrel_app_page kestrel_app_icon kestrel::generator_window kestrel::desktop_window kestrel::handlers shell32)
kestrel_strict_warnings(kestrel_app)
add_custom_command(TARGET kestrel_app POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KESTREL_WEBVIEW2_LOADER} $<TARGET_FILE_DIR:kestrel_app>/WebView2Loader.dll
  VERBATIM)

if(KESTREL_TESTS)
  add_subdirectory(tests/windows)
  # What the launcher carries runs on any Windows: no DLL but Windows' own and the loader.
  add_test(NAME app.self_contained
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/windows/tests/self_contained.py
            ${KESTREL_MINGW_OBJDUMP} $<TARGET_FILE:kestrel_app>)
endif()
