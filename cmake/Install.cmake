# Installing: `cmake --install build --prefix P` lays out P/bin/tarvok, P/share/tarvok (content and
# the generated art, sound and music, which the game finds relative to its executable), a desktop
# entry, AppStream metainfo, hicolor icons, a man page made from --help and the format documents.
include(GNUInstallDirs)
set(TARVOK_APP_ID "org.tarvok.Tarvok" CACHE STRING "Reverse-DNS id of the desktop entry, metainfo and icon")
set(TARVOK_HOMEPAGE "https://tarvok.org" CACHE STRING "The game's home page; the metainfo's screenshots live below it")
set(tarvok_dist "${CMAKE_BINARY_DIR}/dist")

install(TARGETS tarvok RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/content/" DESTINATION "${CMAKE_INSTALL_DATADIR}/tarvok/content")
install(DIRECTORY "${TARVOK_GENERATED_DIR}/art" "${TARVOK_GENERATED_DIR}/audio"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/tarvok/generated")
# The generated tilesets, which levels' maps find by name in generated/maps.
install(DIRECTORY "${TARVOK_GENERATED_DIR}/maps" DESTINATION "${CMAKE_INSTALL_DATADIR}/tarvok/generated" OPTIONAL)

configure_file("${PROJECT_SOURCE_DIR}/dist/tarvok.desktop.in" "${tarvok_dist}/${TARVOK_APP_ID}.desktop" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/dist/tarvok.metainfo.xml.in" "${tarvok_dist}/${TARVOK_APP_ID}.metainfo.xml" @ONLY)
install(FILES "${tarvok_dist}/${TARVOK_APP_ID}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${tarvok_dist}/${TARVOK_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
foreach(icon IN LISTS TARVOK_ICONS)
  get_filename_component(size "${icon}" NAME_WE)
  install(FILES "${icon}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
          RENAME "${TARVOK_APP_ID}.png")
endforeach()

# The man page: the --help text through help2man, with the sections of dist/tarvok.h2m.
find_program(TARVOK_HELP2MAN help2man REQUIRED)
add_custom_command(
  OUTPUT "${tarvok_dist}/tarvok.6"
  COMMAND "${TARVOK_HELP2MAN}" --no-info --section=6 --name "a 2D side-scrolling action game"
          --include "${PROJECT_SOURCE_DIR}/dist/tarvok.h2m" --output "${tarvok_dist}/tarvok.6" $<TARGET_FILE:tarvok>
  DEPENDS tarvok "${PROJECT_SOURCE_DIR}/dist/tarvok.h2m"
  COMMENT "Writing the man page" VERBATIM)
add_custom_target(tarvok_man ALL DEPENDS "${tarvok_dist}/tarvok.6")
install(FILES "${tarvok_dist}/tarvok.6" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")

install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/docs/input.md"
        "${PROJECT_SOURCE_DIR}/docs/input-script.md" "${PROJECT_SOURCE_DIR}/docs/dump-format.md"
        "${PROJECT_SOURCE_DIR}/docs/saves.md" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/tarvok")
