# The Windows program folder, its installer and its zip (cpack in the build
# tree). The folder holds what windeployqt would put there, named here, and
# installing it checks that nothing a program loads is missing.

install(TARGETS OrvaneKVX orvane-read RUNTIME DESTINATION .)
install(TARGETS orvanekvx-chart LIBRARY DESTINATION .)
if(TARGET orvane-logger)
  # The logger with Paho and OpenSSL as scripts/build-logger-libs-windows built them,
  # and its example configuration with the maker's folder in its paths.
  install(TARGETS orvane-logger RUNTIME DESTINATION .)
  install(FILES $<TARGET_FILE:eclipse-paho-mqtt-c::paho-mqtt3as> DESTINATION .)
  foreach(dll libssl-3-x64.dll libcrypto-3-x64.dll)
    find_file(ORVANE_DLL_${dll} NAMES ${dll} PATH_SUFFIXES bin REQUIRED)
    install(FILES ${ORVANE_DLL_${dll}} DESTINATION .)
  endforeach()
  # The page's charting library, Debian's packaged one, beside the program.
  install(FILES /usr/share/javascript/chart.js/chart.min.js DESTINATION .)
  file(READ ${PROJECT_SOURCE_DIR}/docs/logger-windows.conf.example example)
  string(REPLACE "@MAKER@" "${ORVANE_COMPANY_NAME}" example "${example}")
  string(REPLACE "\n" "\r\n" example "${example}")
  file(WRITE ${CMAKE_BINARY_DIR}/logger.conf.example "${example}")
  install(FILES ${CMAKE_BINARY_DIR}/logger.conf.example DESTINATION .)
endif()

set(qt_libraries Core Gui Widgets SerialPort Charts)
if(TARGET Qt6::Svg)
  list(APPEND qt_libraries Svg)
endif()
foreach(library ${qt_libraries})
  install(FILES $<TARGET_FILE:Qt6::${library}> DESTINATION .)
endforeach()
# Plugin folder, then plugins: the platform, the native look, the About box's JPEG logo.
set(qt_plugins
  platforms QWindowsIntegrationPlugin
  styles QWindowsVistaStylePlugin
  imageformats QJpegPlugin)
while(qt_plugins)
  list(POP_FRONT qt_plugins folder plugin)
  install(FILES $<TARGET_FILE:Qt6::${plugin}> DESTINATION ${folder})
endwhile()
# The compiler's runtime, shared with Qt's DLLs.
foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "The compiler's ${runtime} is not to be found")
  endif()
  install(FILES ${path} DESTINATION .)
endforeach()
install(CODE "execute_process(COMMAND \${CMAKE_COMMAND} -DFOLDER=\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}
    -DOBJDUMP=${CMAKE_OBJDUMP} -P ${PROJECT_SOURCE_DIR}/cmake/CheckDeployment.cmake COMMAND_ERROR_IS_FATAL ANY)")

set(ORVANE_WINDOWS_REGISTRY_KEY "SOFTWARE\\${ORVANE_COMPANY_NAME}\\${PROJECT_NAME}")
# The program's own default (c:\<maker>) when nothing is recorded.
set(ORVANE_WINDOWS_DEFAULT_WORKDIR "c:\\${ORVANE_COMPANY_NAME}")

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME OrvaneKVX)
set(CPACK_PACKAGE_VENDOR "${ORVANE_COMPANY_NAME}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME OrvaneKVX-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY OrvaneKVX)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY OrvaneKVX)
set(CPACK_PACKAGE_EXECUTABLES OrvaneKVX OrvaneKVX)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reads measurements out of Orvane meters over a serial port")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON) # the zip unpacks into one folder
set(CPACK_NSIS_PACKAGE_NAME OrvaneKVX)
set(CPACK_NSIS_DISPLAY_NAME OrvaneKVX)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_INSTALLED_ICON_NAME OrvaneKVX.exe)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/resources/icons/orvanekvx.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/resources/icons/orvanekvx.ico)
set(CPACK_NSIS_URL_INFO_ABOUT "${ORVANE_WEBSITE}")
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
set(CPACK_NSIS_MUI_FINISHPAGE_RUN OrvaneKVX.exe)

# A 64-bit installer for 64-bit programs.
# The working folder: a page of its own, /WORKDIR=<folder> on the command line
# of a silent install, or the folder already recorded; kept in the registry's
# 32-bit view, where the program reads it.
# The line at the foot of every page names the product, not the build
# machine's NSIS (CPack's own setting adds a /TRIM that Linux's NSIS refuses).
set(ORVANE_LOGGER_DATA "$APPDATA\\${ORVANE_COMPANY_NAME}\\orvane-logger") # $APPDATA of all users: ProgramData
set(CPACK_NSIS_DEFINES "
  Target amd64-unicode
  BrandingText 'OrvaneKVX ${PROJECT_VERSION}'
  !include FileFunc.nsh
  Var WorkDir
  Var LoggerService
  Var Quote
  ; Off unless chosen on the components page, or /LOGGER on a silent install's command line.
  Section /o 'Logger service' LoggerServiceSection
    StrCpy $LoggerService 1
  SectionEnd
  !define LoggerStartMenu1 'Logger configuration (example).lnk'
  !define LoggerStartMenu2 'Check the logger configuration.lnk'")
set(CPACK_NSIS_DEFINES "${CPACK_NSIS_DEFINES}
  Function WorkDirDefault
    StrCmp $WorkDir '' 0 done
    \${GetParameters} $0
    ClearErrors
    \${GetOptions} $0 '/WORKDIR=' $WorkDir
    StrCmp $WorkDir '' 0 done
    SetRegView 32
    ReadRegStr $WorkDir HKLM '${ORVANE_WINDOWS_REGISTRY_KEY}' 'WorkDir'
    SetRegView default
    StrCmp $WorkDir '' 0 done
    StrCpy $WorkDir '${ORVANE_WINDOWS_DEFAULT_WORKDIR}'
  done:
  FunctionEnd")
# CPack's hook between the start-menu page and the installation itself.
set(CPACK_NSIS_PAGE_COMPONENTS "
  !insertmacro MUI_PAGE_COMPONENTS
  !define MUI_PAGE_HEADER_TEXT 'Working Folder'
  !define MUI_PAGE_HEADER_SUBTEXT 'Choose where OrvaneKVX keeps its settings and saved readings.'
  !define MUI_DIRECTORYPAGE_TEXT_TOP 'OrvaneKVX keeps its settings in the Inifiles folder and the readings you save in the Data folder of its working folder. Everyone who uses OrvaneKVX on this computer shares it.'
  !define MUI_DIRECTORYPAGE_TEXT_DESTINATION 'Working folder'
  !define MUI_DIRECTORYPAGE_VARIABLE $WorkDir
  !define MUI_PAGE_CUSTOMFUNCTION_PRE WorkDirDefault
  !insertmacro MUI_PAGE_DIRECTORY")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  Call WorkDirDefault
  SetRegView 32
  WriteRegStr HKLM '${ORVANE_WINDOWS_REGISTRY_KEY}' 'WorkDir' $WorkDir
  SetRegView default
  \${GetParameters} $0
  ClearErrors
  \${GetOptions} $0 '/LOGGER' $1
  IfErrors +2 0
    StrCpy $LoggerService 1
  StrCmp $LoggerService 1 0 loggerDone
    ; The service, stopped, with its data folder; the example beside where the
    ; configuration goes. A double quote is made at run time: CPack takes
    ; those in these hooks apart.
    IntFmt $Quote '%c' 34
    ExecWait '$Quote$INSTDIR\\orvane-logger.exe$Quote --install-service' $2
    CopyFiles /SILENT '$INSTDIR\\logger.conf.example' '${ORVANE_LOGGER_DATA}\\logger.conf.example'
    CreateShortCut '$SMPROGRAMS\\$STARTMENU_FOLDER\\\${LoggerStartMenu1}' '$WINDIR\\notepad.exe' '$Quote${ORVANE_LOGGER_DATA}\\logger.conf.example$Quote'
    CreateShortCut '$SMPROGRAMS\\$STARTMENU_FOLDER\\\${LoggerStartMenu2}' '$SYSDIR\\cmd.exe' '/k $Quote$Quote$INSTDIR\\orvane-logger.exe$Quote --check$Quote'
  loggerDone:")
# The readings and the settings file in the working folder stay.
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
  ; The service goes; its configuration and readings stay.
  IfFileExists '$INSTDIR\\orvane-logger.exe' 0 +3
    IntFmt $0 '%c' 34
    ExecWait '$0$INSTDIR\\orvane-logger.exe$0 --remove-service'
  SetRegView 32
  DeleteRegValue HKLM '${ORVANE_WINDOWS_REGISTRY_KEY}' 'WorkDir'
  DeleteRegKey /ifempty HKLM '${ORVANE_WINDOWS_REGISTRY_KEY}'
  DeleteRegKey /ifempty HKLM 'SOFTWARE\\${ORVANE_COMPANY_NAME}'
  SetRegView default")
# CPack removes the program's own key (the Start-menu folder) after the hooks
# above; this hook runs last.
set(CPACK_NSIS_DELETE_ICONS_EXTRA "
  Delete '$SMPROGRAMS\\$MUI_TEMP\\\${LoggerStartMenu1}'
  Delete '$SMPROGRAMS\\$MUI_TEMP\\\${LoggerStartMenu2}'
  DeleteRegKey /ifempty HKLM 'SOFTWARE\\${ORVANE_COMPANY_NAME}'")
include(CPack)
