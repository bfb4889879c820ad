# Installation and the Debian package (cmake --build build/release --target package).
if(WIN32)
  include(cmake/WindowsPackaging.cmake)
  return()
endif()

set(ORVANE_MAINTAINER "${ORVANE_COMPANY_NAME} <support@example.com>" CACHE STRING "Package maintainer")
set(ORVANE_HOMEPAGE "${ORVANE_WEBSITE}" CACHE STRING "Package homepage")
set(ORVANE_SCREENSHOT_URL "https://www.example.com/orvane/chart.png" CACHE STRING "Screenshot address in the AppStream metadata")
set(ORVANE_APPSTREAM_ID "com.example.orvane.OrvaneKVX" CACHE STRING "AppStream component id")

install(TARGETS OrvaneKVX orvane-read RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET orvane-logger)
  install(TARGETS orvane-logger RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Where systemd looks for units and system users.
  install(FILES resources/orvane-logger.service DESTINATION lib/systemd/system)
  install(FILES resources/orvanekvx.sysusers DESTINATION lib/sysusers.d RENAME orvanekvx.conf)
  install(FILES docs/logger.conf.example DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/resources/debian/postinst
      ${PROJECT_SOURCE_DIR}/resources/debian/prerm ${PROJECT_SOURCE_DIR}/resources/debian/postrm)
endif()
install(TARGETS orvanekvx-chart LIBRARY DESTINATION ${ORVANE_CHART_MODULE_INSTALL_DIR})
install(FILES resources/orvanekvx.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(side 16 24 32 48 64 128 256)
  install(FILES resources/icons/orvanekvx-${side}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${side}x${side}/apps
          RENAME orvanekvx.png)
endforeach()

set(generated ${CMAKE_BINARY_DIR}/package)
configure_file(resources/orvanekvx.metainfo.xml.in ${generated}/${ORVANE_APPSTREAM_ID}.metainfo.xml @ONLY)
configure_file(resources/copyright.in ${generated}/copyright @ONLY)
configure_file(resources/changelog.in ${generated}/changelog @ONLY)
install(FILES ${generated}/${ORVANE_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${generated}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Manual pages and the changelog are installed compressed, as Debian wants them.
set(compressed)
foreach(source docs/orvane-read.1 docs/OrvaneKVX.1 ${generated}/changelog)
  get_filename_component(name ${source} NAME)
  set(output ${generated}/${name}.gz)
  add_custom_command(OUTPUT ${output} COMMAND gzip -9nc ${source} > ${output}
                     DEPENDS ${source} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} VERBATIM)
  list(APPEND compressed ${output})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed})
install(FILES ${generated}/orvane-read.1.gz ${generated}/OrvaneKVX.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${generated}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvanekvx)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${ORVANE_COMPANY_NAME}")
set(CPACK_PACKAGE_CONTACT "${ORVANE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVANE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ORVANE_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET orvane-logger)
  # The logger's page loads Debian's charting library, as Debian's policy on
  # JavaScript libraries asks, rather than a copy of its own.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libjs-chart.js")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "read measurements out of Orvane meters over a serial port")
# The synopsis line comes from the summary above.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "OrvaneKVX reads quantum flux, moisture, infrared, pyranometer, temperature,
ultraviolet and oxygen meters: sample data, half-hour averages and daily
totals, shown with their date and meter, drawn as a chart, saved as CSV or
copied to the clipboard. The command-line reader orvane-read takes readings
without a window and finds the port a meter is on; the service orvane-logger
polls any number of meters on a schedule, keeps every reading and publishes
it to an MQTT broker, with Home Assistant discovery.
.
Serial ports belong to the group dialout: add the users of the meters to it
(sudo usermod -aG dialout USER) and have them log in again.")
include(CPack)
