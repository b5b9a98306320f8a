# kestrel_add_launcher(<target> OUTPUT_NAME <name> APPLICATION <file> [STRIP_DEBUG]
#                      [FILES <name> <file> ...] [LICENSES <name> <file> ...]
#                      [DEPENDS <targets or files>])
# Builds a launcher executable that carries <file> as the application (KESTREL_LAUNCHER_APP_NAME:
# "Kestrel_Label_Gen_V2.0", or "Kestrel_Label_Gen_V2.0.exe" on Windows), then each of FILES beside
# it under its name (on Windows the WebView2 loader library, which the application imports at
# start), then each licence text as "licenses/<name>", in the order given. <file> may be a
# generator expression such as $<TARGET_FILE:app>; list the target in DEPENDS so that the payload
# is regenerated whenever it is relinked. STRIP_DEBUG carries the application without its debug
# sections (objcopy --strip-debug; symbols and build id stay), since every start writes the
# payload out again and the debug information would be most of it.
# Sets <target>_PAYLOAD in the caller's scope: "name=file" for each entry, in table order.
set(KESTREL_LAUNCHER_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
if(WIN32)
  set(KESTREL_LAUNCHER_PLATFORM windows)
  set(KESTREL_LAUNCHER_APP_NAME Kestrel_Label_Gen_V2.0.exe)
  set(KESTREL_LAUNCHER_OBJECT_FORMAT coff)
  # The launcher shows the application's icon: the icon file of the host tools' build in a cross
  # build, where the build machine renders it.
  if(CMAKE_CROSSCOMPILING)
    set(KESTREL_LAUNCHER_ICON ${KESTREL_HOST_TOOLS}/icon/kestrel-label-gen.ico)
  else()
    set(KESTREL_LAUNCHER_ICON ${CMAKE_BINARY_DIR}/icon/kestrel-label-gen.ico)
  endif()
  if(NOT EXISTS ${KESTREL_LAUNCHER_ICON})
    message(FATAL_ERROR "The launcher's icon ${KESTREL_LAUNCHER_ICON} is missing: scripts/build-windows makes it in the host tools' build (target kestrel_icon_file)")
  endif()
  # Icon group and version block; every launcher of the build has the same.
  set(KESTREL_LAUNCHER_RC ${CMAKE_BINARY_DIR}/launcher/kestrel_launcher.rc)
  configure_file(${KESTREL_LAUNCHER_DIR}/src/windows/launcher.rc.in ${KESTREL_LAUNCHER_RC} @ONLY)
  set_source_files_properties(${KESTREL_LAUNCHER_RC} PROPERTIES OBJECT_DEPENDS ${KESTREL_LAUNCHER_ICON})
else()
  set(KESTREL_LAUNCHER_PLATFORM linux)
  set(KESTREL_LAUNCHER_APP_NAME Kestrel_Label_Gen_V2.0)
  set(KESTREL_LAUNCHER_OBJECT_FORMAT elf)
endif()

function(kestrel_add_launcher target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "STRIP_DEBUG" "OUTPUT_NAME;APPLICATION" "FILES;LICENSES;DEPENDS")
  if(NOT arg_APPLICATION)
    message(FATAL_ERROR "kestrel_add_launcher(${target}): APPLICATION is required")
  endif()
  if(arg_STRIP_DEBUG AND CMAKE_OBJCOPY)
    set(stripped ${CMAKE_CURRENT_BINARY_DIR}/${target}_payload/${KESTREL_LAUNCHER_APP_NAME})
    add_custom_command(OUTPUT ${stripped}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/${target}_payload
      COMMAND ${CMAKE_OBJCOPY} --strip-debug ${arg_APPLICATION} ${stripped}
      DEPENDS ${arg_DEPENDS}
      COMMENT "Stripping the debug sections off the application for ${target}"
      VERBATIM)
    set(arg_APPLICATION ${stripped})
    list(APPEND arg_DEPENDS ${stripped})
  elseif(arg_STRIP_DEBUG)
    message(WARNING "kestrel_add_launcher(${target}): no objcopy; the application is carried with its debug sections")
  endif()
  foreach(list FILES LICENSES)
    list(LENGTH arg_${list} words)
    math(EXPR odd "${words} % 2")
    if(odd)
      message(FATAL_ERROR "kestrel_add_launcher(${target}): ${list} takes name and file pairs")
    endif()
  endforeach()

  # "name=file" for each entry, in table order.
  set(entries "${KESTREL_LAUNCHER_APP_NAME}=${arg_APPLICATION}")
  set(words ${arg_FILES})
  while(words)
    list(POP_FRONT words name file)
    list(APPEND entries "${name}=${file}")
  endwhile()
  set(words ${arg_LICENSES})
  while(words)
    list(POP_FRONT words name file)
    list(APPEND entries "licenses/${name}=${file}")
  endwhile()

  set(defines -DFORMAT=${KESTREL_LAUNCHER_OBJECT_FORMAT})
  set(inputs "")
  set(count 0)
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "=.*" "" name "${entry}")
    string(REGEX REPLACE "^[^=]*=" "" file "${entry}")
    if(count EQUAL 0)
      set(executable 1)
    else()
      set(executable 0)
      list(APPEND inputs ${file})
    endif()
    list(APPEND defines -DNAME_${count}=${name} -DFILE_${count}=${file} -DEXECUTABLE_${count}=${executable})
    math(EXPR count "${count} + 1")
  endforeach()

  set(generator ${KESTREL_LAUNCHER_DIR}/cmake/generate_payload.cmake)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_payload.cpp)
  add_custom_command(OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${source} -DCOUNT=${count} ${defines} -P ${generator}
    DEPENDS ${generator} ${inputs} ${arg_DEPENDS}
    COMMENT "Generating the payload table of ${target}"
    VERBATIM)

  if(WIN32)
    # A GUI program (no console window), entered at wWinMain.
    add_executable(${target} WIN32 ${KESTREL_LAUNCHER_DIR}/src/windows/main.cpp ${source} ${KESTREL_LAUNCHER_RC})
    target_link_options(${target} PRIVATE -municode)
  else()
    add_executable(${target} ${KESTREL_LAUNCHER_DIR}/src/linux/main.cpp ${source})
  endif()
  target_link_libraries(${target} PRIVATE kestrel_launcher_core)
  set(${target}_PAYLOAD "${entries}" PARENT_SCOPE)

  if(arg_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${arg_OUTPUT_NAME})
  endif()
endfunction()
