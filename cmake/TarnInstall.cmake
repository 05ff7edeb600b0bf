# The install tree and its Debian package. The app finds its resources from
# its own file (src/base/program_paths.h), so these places are fixed relative
# to the prefix: bin, libexec/tarn and share/tarn.
install(TARGETS tarn-app tarn RUNTIME DESTINATION bin)
install(TARGETS tarn-emulator tarn-nowplaying RUNTIME DESTINATION libexec/tarn)
if(EXISTS ${PROJECT_SOURCE_DIR}/resources/Firmware)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/Firmware DESTINATION share/tarn)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/resources/tarn.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/tarn.svg
        DESTINATION share/icons/hicolor/scalable/apps)
# Beside the SVG, the sizes panels and software centres look for, drawn from
# it at build time.
find_program(TARN_RSVG_CONVERT rsvg-convert)
if(TARN_RSVG_CONVERT)
  set(icon_pngs)
  foreach(size 16 22 24 32 48 64 128 256)
    set(png ${PROJECT_BINARY_DIR}/icons/${size}x${size}/tarn.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${TARN_RSVG_CONVERT} -w ${size} -h ${size} -o ${png}
              ${PROJECT_SOURCE_DIR}/resources/icons/tarn.svg
      DEPENDS ${PROJECT_SOURCE_DIR}/resources/icons/tarn.svg
      VERBATIM)
    list(APPEND icon_pngs ${png})
    install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(tarn-icons ALL DEPENDS ${icon_pngs})
else()
  message(WARNING "rsvg-convert (librsvg2-bin) is missing: only the SVG icon is installed")
endif()
# What software centres show of the app.
install(FILES ${PROJECT_SOURCE_DIR}/resources/org.tarn.Tarn.metainfo.xml DESTINATION share/metainfo)
# Relative to the prefix: /usr/lib/udev/rules.d from the package, which udev
# reads on merged and split /usr alike.
set(TARN_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING "Where the device's udev rule is installed")
install(FILES ${PROJECT_SOURCE_DIR}/resources/70-tarn.rules DESTINATION ${TARN_UDEV_RULES_DIR})

set(CPACK_PACKAGE_NAME tarn)
set(CPACK_PACKAGE_VENDOR Tarn)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop companion of the Tarn desk device")
set(CPACK_PACKAGE_DESCRIPTION
    "Finds the Tarn desk device on USB, talks to it over its serial line and decides what its touch panel shows: macro keys, Now Playing, stocks, a calculator, call controls, a screensaver and custom screens.")
set(TARN_PACKAGE_MAINTAINER "Tarn maintainers <tarn@localhost>" CACHE STRING
    "Maintainer named in the Debian package")
set(CPACK_PACKAGE_CONTACT "${TARN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries the programs link come from dpkg-shlibdeps; the fonts the
# panel and key images are drawn with, the icon theme the windows' symbols
# come from, and xdg-open for opening apps and links, are not linked. Neither are what Qt loads at run time: its platform
# plugins, which libqt6gui6 only recommends (without them no window opens),
# the SVG icon plugins and the X cursor library, nor libcurl, which the app
# loads with its first web request.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-noto-color-emoji, fonts-dejavu-core, fonts-font-awesome, adwaita-icon-theme, qt6-qpa-plugins, libqt6svg6, libxcursor1, libcurl4")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/resources/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR DEB)
include(CPack)
