# kestrel_add_launcher(<target> OUTPUT_NAME <name> APPLICATION <file> [STRIP_DEBUG]
#                      [LICENSES <name> <file> ...] [DEPENDS <targets or files>])
# Builds a launcher executable that carries <file> as the application "Kestrel_Label_Gen_V2.0"
# followed by each licence text as "licenses/<name>", in the order given. <file> may be a
# generator expression such as $<TARGET_FILE:app>; list the target in DEPENDS so that the payload
# is regenerated whenever it is relinked. STRIP_DEBUG carries the application without its debug
# sections (objcopy --strip-debug; symbols and build id stay), since every start writes the
# payload out again and the debug information would be most of it.
set(KESTREL_LAUNCHER_DIR ${CMAKE_CURRENT_LIST_DIR}/..)

function(kestrel_add_launcher target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "STRIP_DEBUG" "OUTPUT_NAME;APPLICATION" "LICENSES;DEPENDS")
  if(NOT arg_APPLICATION)
    message(FATAL_ERROR "kestrel_add_launcher(${target}): APPLICATION is required")
  endif()
  if(arg_STRIP_DEBUG AND CMAKE_OBJCOPY)
    set(stripped ${CMAKE_CURRENT_BINARY_DIR}/${target}_payload/Kestrel_Label_Gen_V2.0)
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
  list(LENGTH arg_LICENSES licence_words)
  math(EXPR odd "${licence_words} % 2")
  if(odd)
    message(FATAL_ERROR "kestrel_add_launcher(${target}): LICENSES takes name and file pairs")
  endif()

  set(arg_LICENSES_COPY ${arg_LICENSES})
  set(defines -DNAME_0=Kestrel_Label_Gen_V2.0 -DFILE_0=${arg_APPLICATION} -DEXECUTABLE_0=1)
  set(inputs "")
  set(count 1)
  while(arg_LICENSES)
    list(POP_FRONT arg_LICENSES name file)
    list(APPEND defines -DNAME_${count}=licenses/${name} -DFILE_${count}=${file} -DEXECUTABLE_${count}=0)
    list(APPEND inputs ${file})
    math(EXPR count "${count} + 1")
  endwhile()

  set(generator ${KESTREL_LAUNCHER_DIR}/cmake/generate_payload.cmake)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_payload.cpp)
  add_custom_command(OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${source} -DCOUNT=${count} ${defines} -P ${generator}
    DEPENDS ${generator} ${inputs} ${arg_DEPENDS}
    COMMENT "Generating the payload table of ${target}"
    VERBATIM)

  add_executable(${target} ${KESTREL_LAUNCHER_DIR}/src/main.cpp ${source})
  target_link_libraries(${target} PRIVATE kestrel_launcher_core)
  # "name=file" for each entry, in table order, for tests that compare what is unpacked.
  set(entries "Kestrel_Label_Gen_V2.0=${arg_APPLICATION}")
  set(words ${arg_LICENSES_COPY})
  while(words)
    list(POP_FRONT words name file)
    list(APPEND entries "licenses/${name}=${file}")
  endwhile()
  set(${target}_PAYLOAD "${entries}" PARENT_SCOPE)

  if(arg_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${arg_OUTPUT_NAME})
  endif()
endfunction()
