# Runs at install time, so the menu entry names the program where this install put it, whatever
# --prefix was given. DESTDIR (a staging root) is not part of that path.
#   KESTREL_DESKTOP_IN, KESTREL_METAINFO_IN, KESTREL_MIME_IN, KESTREL_BINDIR, KESTREL_DATADIR,
#   PROJECT_VERSION
if(IS_ABSOLUTE "${KESTREL_BINDIR}")
  set(bindir "${KESTREL_BINDIR}")
else()
  set(bindir "${CMAKE_INSTALL_PREFIX}/${KESTREL_BINDIR}")
endif()
if(IS_ABSOLUTE "${KESTREL_DATADIR}")
  set(datadir "${KESTREL_DATADIR}")
else()
  set(datadir "${CMAKE_INSTALL_PREFIX}/${KESTREL_DATADIR}")
endif()
set(KESTREL_APP_EXEC "${bindir}/Kestrel_Label_Gen_V2.0")
# AppStream wants a reverse domain name; the menu entry keeps the application id as its name,
# which is also the window's class.
set(KESTREL_COMPONENT_ID "com.oberlund.Kestrel_Label_Gen")
set(KESTREL_LABEL_FILE_TYPE "application/x-kestrel-label-file")
foreach(pair "${KESTREL_DESKTOP_IN}|applications/Kestrel_Label_Gen.desktop"
             "${KESTREL_METAINFO_IN}|metainfo/${KESTREL_COMPONENT_ID}.metainfo.xml"
             "${KESTREL_MIME_IN}|mime/packages/${KESTREL_COMPONENT_ID}.xml")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 target)
  set(destination "$ENV{DESTDIR}${datadir}/${target}")
  message(STATUS "Installing: ${destination}")
  configure_file("${source}" "${destination}" @ONLY)
  # Written here rather than by install(FILES), so listed here: install_manifest.txt is the list
  # of what to remove. Like CMake's own entries, without the staging root.
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${datadir}/${target}")
endforeach()

# The desktop's caches of file types and of the programs for them. Not for a staging root, whose
# packaging runs these itself on the target machine. Their files are shared with every other
# program there, so they are not in the manifest.
if("$ENV{DESTDIR}" STREQUAL "")
  find_program(KESTREL_UPDATE_MIME update-mime-database)
  if(KESTREL_UPDATE_MIME)
    execute_process(COMMAND "${KESTREL_UPDATE_MIME}" "${datadir}/mime" RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    message(STATUS "Updated the MIME database in ${datadir}/mime (${result})")
  endif()
  find_program(KESTREL_UPDATE_DESKTOP update-desktop-database)
  if(KESTREL_UPDATE_DESKTOP)
    execute_process(COMMAND "${KESTREL_UPDATE_DESKTOP}" "${datadir}/applications" RESULT_VARIABLE result
                    OUTPUT_QUIET ERROR_QUIET)
    message(STATUS "Updated the desktop database in ${datadir}/applications (${result})")
  endif()
endif()
