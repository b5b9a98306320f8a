# The application's icon: one SVG source rendered into the 15 square sizes and packed into an
# icon file (KESTREL_ICON_FILE, built by the target kestrel_icon_file). Included by the
# application's folder and, for a cross build, by the host tools' build, which makes the file that
# the Windows launcher's resources take.
find_program(KESTREL_RSVG_CONVERT rsvg-convert REQUIRED)
add_executable(kestrel_ico_pack ${CMAKE_CURRENT_LIST_DIR}/ico_pack.cpp)
set_target_properties(kestrel_ico_pack PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tools)

set(KESTREL_ICON_SOURCE ${CMAKE_CURRENT_LIST_DIR}/kestrel-label-gen.svg)
set(KESTREL_ICON_SIZES 256 128 96 80 72 64 56 48 40 36 32 28 24 20 16)
set(KESTREL_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icon)
set(KESTREL_ICON_FILE ${KESTREL_ICON_DIR}/kestrel-label-gen.ico)
set(icon_pngs)
foreach(size IN LISTS KESTREL_ICON_SIZES)
  set(png ${KESTREL_ICON_DIR}/kestrel-label-gen-${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KESTREL_ICON_DIR}
    COMMAND ${KESTREL_RSVG_CONVERT} --width=${size} --height=${size} --format=png
            --output=${png} ${KESTREL_ICON_SOURCE}
    DEPENDS ${KESTREL_ICON_SOURCE}
    COMMENT "Rendering the ${size} px icon"
    VERBATIM)
  list(APPEND icon_pngs ${png})
endforeach()
add_custom_command(OUTPUT ${KESTREL_ICON_FILE}
  COMMAND kestrel_ico_pack ${KESTREL_ICON_FILE} ${icon_pngs}
  DEPENDS kestrel_ico_pack ${icon_pngs}
  COMMENT "Packing the application icon"
  VERBATIM)
add_custom_target(kestrel_icon_file DEPENDS ${KESTREL_ICON_FILE})
