# Installation and the Debian packages (cmake --build build/release --target package):
#   orvane-logger  the logger and its service, on Qt Core alone: a board needs no desktop
#   orvane-read    the command-line reader, which finds the meters' ports
#   orvanekvx      the window and its chart
# Each install() names the package it goes into.
if(WIN32)
  include(cmake/WindowsPackaging.cmake)
  return()
endif()

set(ORVANE_MAINTAINER "${ORVANE_COMPANY_NAME} <support@example.com>" CACHE STRING "Package maintainer")
set(ORVANE_HOMEPAGE "${ORVANE_WEBSITE}" CACHE STRING "Package homepage")
set(ORVANE_SCREENSHOT_URL "https://www.example.com/orvane/chart.png" CACHE STRING "Screenshot address in the AppStream metadata")
set(ORVANE_APPSTREAM_ID "com.example.orvane.OrvaneKVX" CACHE STRING "AppStream component id")
# A package built again from the same sources takes a higher version here (1.1.0.0+1).
set(ORVANE_PACKAGE_VERSION "${PROJECT_VERSION}" CACHE STRING "The packages' version")
# Up to this version one package, orvanekvx, held every program.
set(ORVANE_SPLIT_VERSION "1.1.0.0~")
# The architecture the programs are built for, which a cross build's toolchain file names.
set(ORVANE_DEB_ARCHITECTURE "" CACHE STRING "Debian architecture of the packages (default: this machine's)")
if(NOT ORVANE_DEB_ARCHITECTURE)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE ORVANE_DEB_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()

set(generated ${CMAKE_BINARY_DIR}/package)
configure_file(resources/copyright.in ${generated}/copyright @ONLY)
set(packages orvane-read)
if(TARGET orvane-logger)
  list(APPEND packages orvane-logger)
endif()
if(TARGET OrvaneKVX)
  list(APPEND packages orvanekvx)
endif()

# Every package has its copyright and changelog, manual pages compressed, as Debian wants them.
set(compressed)
function(orvane_compress source output)
  add_custom_command(OUTPUT ${output} COMMAND gzip -9nc ${source} > ${output}
                     DEPENDS ${source} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} VERBATIM)
  set(compressed ${compressed} ${output} PARENT_SCOPE)
endfunction()
foreach(package IN LISTS packages)
  set(PACKAGE ${package})
  configure_file(resources/changelog.in ${generated}/${package}/changelog @ONLY)
  orvane_compress(${generated}/${package}/changelog ${generated}/${package}/changelog.gz)
  install(FILES ${generated}/copyright DESTINATION share/doc/${package} COMPONENT ${package})
  install(FILES ${generated}/${package}/changelog.gz DESTINATION share/doc/${package} COMPONENT ${package})
endforeach()
foreach(page docs/orvane-read.1 docs/OrvaneKVX.1 docs/orvane-logger.8)
  get_filename_component(name ${page} NAME)
  orvane_compress(${page} ${generated}/${name}.gz)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed})

install(TARGETS orvane-read RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT orvane-read)
install(FILES ${generated}/orvane-read.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT orvane-read)

if(TARGET orvane-logger)
  install(TARGETS orvane-logger RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT orvane-logger)
  # Where systemd looks for units and system users.
  install(FILES resources/orvane-logger.service DESTINATION lib/systemd/system COMPONENT orvane-logger)
  install(FILES resources/orvanekvx.sysusers DESTINATION lib/sysusers.d RENAME orvanekvx.conf COMPONENT orvane-logger)
  install(FILES docs/logger.conf.example DESTINATION share/doc/orvane-logger COMPONENT orvane-logger)
  install(FILES ${generated}/orvane-logger.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT orvane-logger)
endif()

if(TARGET OrvaneKVX)
  install(TARGETS OrvaneKVX RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT orvanekvx)
  install(TARGETS orvanekvx-chart LIBRARY DESTINATION ${ORVANE_CHART_MODULE_INSTALL_DIR} COMPONENT orvanekvx)
  install(FILES resources/orvanekvx.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT orvanekvx)
  foreach(side 16 24 32 48 64 128 256)
    install(FILES resources/icons/orvanekvx-${side}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${side}x${side}/apps
            RENAME orvanekvx.png COMPONENT orvanekvx)
  endforeach()
  configure_file(resources/orvanekvx.metainfo.xml.in ${generated}/${ORVANE_APPSTREAM_ID}.metainfo.xml @ONLY)
  install(FILES ${generated}/${ORVANE_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
          COMPONENT orvanekvx)
  install(FILES ${generated}/OrvaneKVX.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT orvanekvx)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${packages})
set(CPACK_PACKAGE_NAME orvanekvx)
set(CPACK_PACKAGE_VERSION ${ORVANE_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "${ORVANE_COMPANY_NAME}")
set(CPACK_PACKAGE_CONTACT "${ORVANE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ORVANE_DEB_ARCHITECTURE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVANE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ORVANE_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The logger and the reader take over their files from the one package of before.
foreach(component ORVANE-READ ORVANE-LOGGER)
  set(CPACK_DEBIAN_${component}_PACKAGE_BREAKS "orvanekvx (<< ${ORVANE_SPLIT_VERSION})")
  set(CPACK_DEBIAN_${component}_PACKAGE_REPLACES "orvanekvx (<< ${ORVANE_SPLIT_VERSION})")
endforeach()

set(CPACK_DEBIAN_ORVANE-READ_PACKAGE_NAME orvane-read)
set(CPACK_DEBIAN_ORVANE-READ_PACKAGE_SECTION science)
set(CPACK_COMPONENT_ORVANE-READ_DESCRIPTION "read one measurement out of an Orvane meter on a serial port
orvane-read takes one reading off an Orvane meter (quantum flux, moisture,
infrared, pyranometer, temperature, ultraviolet or oxygen) and writes it as
CSV or JSON: sample data, half-hour averages or daily totals. It lists the
serial ports and finds which meter is on which.
.
Serial ports belong to the group dialout: add the users of the meters to it
(sudo usermod -aG dialout USER) and have them log in again.")

set(CPACK_DEBIAN_ORVANE-LOGGER_PACKAGE_NAME orvane-logger)
set(CPACK_DEBIAN_ORVANE-LOGGER_PACKAGE_SECTION science)
# The page loads Debian's charting library, as Debian's policy on JavaScript
# libraries asks, rather than a copy of its own.
# adduser makes its user where systemd-sysusers is missing.
set(CPACK_DEBIAN_ORVANE-LOGGER_PACKAGE_DEPENDS "libjs-chart.js, adduser")
# orvane-read finds the port each meter is on.
set(CPACK_DEBIAN_ORVANE-LOGGER_PACKAGE_SUGGESTS "orvane-read")
set(CPACK_DEBIAN_ORVANE-LOGGER_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/resources/debian/postinst
    ${PROJECT_SOURCE_DIR}/resources/debian/prerm ${PROJECT_SOURCE_DIR}/resources/debian/postrm)
set(CPACK_COMPONENT_ORVANE-LOGGER_DESCRIPTION "poll Orvane meters, keep every reading and publish it
orvane-logger polls any number of Orvane meters on their serial ports on a
schedule, stores every reading in a file a day per meter and publishes it to
an MQTT broker (with Home Assistant discovery), to InfluxDB and on a page of
its own with its metrics. An output that was away gets what it missed.
.
It runs as a service, as its own user, once /etc/orvanekvx/logger.conf
exists. It needs no desktop.")

set(CPACK_DEBIAN_ORVANEKVX_PACKAGE_NAME orvanekvx)
set(CPACK_DEBIAN_ORVANEKVX_PACKAGE_SECTION science)
# One version of the programs; and a logger that ran from the one package of
# before stays installed on an upgrade.
set(CPACK_DEBIAN_ORVANEKVX_PACKAGE_DEPENDS "orvane-read (= ${ORVANE_PACKAGE_VERSION})")
if(TARGET orvane-logger)
  set(CPACK_DEBIAN_ORVANEKVX_PACKAGE_RECOMMENDS "orvane-logger (= ${ORVANE_PACKAGE_VERSION})")
endif()
set(CPACK_COMPONENT_ORVANEKVX_DESCRIPTION "read measurements out of Orvane meters over a serial port
OrvaneKVX reads quantum flux, moisture, infrared, pyranometer, temperature,
ultraviolet and oxygen meters: sample data, half-hour averages and daily
totals, shown with their date and meter, drawn as a chart, saved as CSV or
copied to the clipboard.
.
Serial ports belong to the group dialout: add the users of the meters to it
(sudo usermod -aG dialout USER) and have them log in again.")
include(CPack)
