# cmake -DFOLDER=<program folder> -DOBJDUMP=<objdump> -P CheckDeployment.cmake
# Fails when a program, module or plugin in FOLDER imports a DLL that is
# neither in the folder nor part of Windows: the build, not the user's first
# start, is where that should show.
cmake_policy(VERSION 3.22)
get_filename_component(FOLDER "${FOLDER}" ABSOLUTE)
set(system_dlls
  advapi32 authz bcrypt comctl32 comdlg32 crypt32 d3d9 d3d11 d3d12 dcomp dwmapi dwrite dxgi gdi32 imm32
  kernel32 mpr msvcrt netapi32 ole32 oleaut32 rpcrt4 setupapi shell32 shlwapi shcore user32 userenv uxtheme
  version winmm ws2_32 wtsapi32)

file(GLOB deployed_dlls RELATIVE ${FOLDER} ${FOLDER}/*.dll)
string(TOLOWER "${deployed_dlls}" deployed_dlls)
file(GLOB_RECURSE binaries ${FOLDER}/*.exe ${FOLDER}/*.dll)
set(missing)
foreach(binary ${binaries})
  execute_process(COMMAND ${OBJDUMP} -p ${binary} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
  foreach(import ${imports})
    string(REGEX REPLACE "DLL Name: " "" dll "${import}")
    string(TOLOWER "${dll}" dll)
    string(REGEX REPLACE "\\.dll$" "" stem "${dll}")
    if(dll IN_LIST deployed_dlls OR stem IN_LIST system_dlls OR dll MATCHES "^api-ms-win-")
      continue()
    endif()
    file(RELATIVE_PATH name ${FOLDER} ${binary})
    list(APPEND missing "${name} needs ${dll}")
  endforeach()
endforeach()
if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "DLLs missing from ${FOLDER}:\n  ${missing}")
endif()
list(LENGTH binaries count)
message(STATUS "Deployment complete: ${count} programs and DLLs, every import present")
