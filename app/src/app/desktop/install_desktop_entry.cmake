# Runs at install time, so the menu entry names the program where this install put it, whatever
# --prefix was given. DESTDIR (a staging root) is not part of that path.
#   KESTREL_DESKTOP_IN, KESTREL_METAINFO_IN, KESTREL_BINDIR, KESTREL_DATADIR, PROJECT_VERSION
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
foreach(pair "${KESTREL_DESKTOP_IN}|applications/Kestrel_Label_Gen.desktop"
             "${KESTREL_METAINFO_IN}|metainfo/Kestrel_Label_Gen.metainfo.xml")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 target)
  set(destination "$ENV{DESTDIR}${datadir}/${target}")
  message(STATUS "Installing: ${destination}")
  configure_file("${source}" "${destination}" @ONLY)
endforeach()
