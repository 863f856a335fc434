# The Windows shell: Win32 with a WebView2 view, on tessera_shell_core.
# Included from backend/app/CMakeLists.txt, whose packs it compiles in.
#
# The WebView2 SDK is Microsoft's NuGet package, restored by
# scripts/build-windows.sh (dotnet restore of packaging/windows/webview2-sdk.proj)
# into build-windows/nuget/; the version is the one that project pins.
enable_language(RC)

file(READ ${PROJECT_SOURCE_DIR}/packaging/windows/webview2-sdk.proj webview2_project)
string(REGEX MATCH "Include=\"Microsoft.Web.WebView2\" Version=\"([0-9.]+)\"" webview2_match "${webview2_project}")
set(TESSERA_WEBVIEW2_VERSION ${CMAKE_MATCH_1})
set(TESSERA_WEBVIEW2_SDK
  "${PROJECT_SOURCE_DIR}/build-windows/nuget/microsoft.web.webview2/${TESSERA_WEBVIEW2_VERSION}/build/native"
  CACHE PATH "build/native of the restored Microsoft.Web.WebView2 package")
if(NOT EXISTS "${TESSERA_WEBVIEW2_SDK}/include/WebView2.h")
  message(FATAL_ERROR "no WebView2 SDK at ${TESSERA_WEBVIEW2_SDK}: run scripts/build-windows.sh, which restores it")
endif()
add_library(tessera_webview2 SHARED IMPORTED)
set_target_properties(tessera_webview2 PROPERTIES
  IMPORTED_LOCATION "${TESSERA_WEBVIEW2_SDK}/x64/WebView2Loader.dll"
  IMPORTED_IMPLIB "${TESSERA_WEBVIEW2_SDK}/x64/WebView2Loader.dll.lib")
# The SDK's header is a system header here: its warnings are not ours.
target_include_directories(tessera_webview2 SYSTEM INTERFACE
  "${TESSERA_WEBVIEW2_SDK}/include" "${CMAKE_CURRENT_SOURCE_DIR}/win32/sdk_shim")

tessera_pack(shell_resource_pack ${generated}/shell_resources.cpp ${CMAKE_CURRENT_SOURCE_DIR}
  webview2-relay.js=${CMAKE_CURRENT_SOURCE_DIR}/page_scripts/webview2-relay.js
  relay-envelope.js=${CMAKE_CURRENT_SOURCE_DIR}/page_scripts/relay-envelope.js
  link-opener.js=${CMAKE_CURRENT_SOURCE_DIR}/page_scripts/link-opener.js)

# The icons, made from the same artwork as the Linux icons: the program's
# group (16 to 256 pixels) and the 32-pixel tray padlock.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(icon_sources)
foreach(size 16 24 32 48 64 256)
  list(APPEND icon_sources
    ${PROJECT_SOURCE_DIR}/packaging/linux/icons/hicolor/${size}x${size}/apps/com.mirefold.tessera.png)
endforeach()
set(make_icon ${PROJECT_SOURCE_DIR}/packaging/windows/make_icon.py)
add_custom_command(OUTPUT ${generated}/tessera.ico
  COMMAND Python3::Interpreter ${make_icon} ${generated}/tessera.ico ${icon_sources}
  DEPENDS ${make_icon} ${icon_sources} VERBATIM)
add_custom_command(OUTPUT ${generated}/tray.ico
  COMMAND Python3::Interpreter ${make_icon} ${generated}/tray.ico ${CMAKE_CURRENT_SOURCE_DIR}/assets/tray-padlock.png
  DEPENDS ${make_icon} ${CMAKE_CURRENT_SOURCE_DIR}/assets/tray-padlock.png VERBATIM)
set(TESSERA_APP_ICON ${generated}/tessera.ico)
set(TESSERA_TRAY_ICON ${generated}/tray.ico)
set(TESSERA_MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/win32/resources/tessera.manifest)

add_library(tessera_shell_win32 STATIC
  win32/context_menu_filter.cpp win32/desktop_app.cpp win32/main_window.cpp win32/process_failure.cpp
  win32/secret_clipboard.cpp win32/single_instance.cpp win32/startup_failure.cpp win32/tray_icon.cpp
  win32/web_view_host.cpp ${generated}/shell_resources.cpp ${generated}/ui_assets.cpp)
target_link_libraries(tessera_shell_win32
  PUBLIC tessera_shell_core tessera_protocol tessera_webview2
    ole32 oleaut32 shell32 shlwapi comdlg32 user32 gdi32 advapi32 wtsapi32 uuid
  PRIVATE tessera_warnings)

# tessera_windows_program(NAME SOURCES...): a GUI-subsystem program with the
# resources and WebView2Loader.dll beside it.
function(tessera_windows_program name)
  set(TESSERA_PROGRAM_FILE ${name}.exe)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/win32/resources/tessera.rc.in ${generated}/${name}.rc @ONLY)
  set_source_files_properties(${generated}/${name}.rc PROPERTIES
    OBJECT_DEPENDS "${generated}/tessera.ico;${generated}/tray.ico;${TESSERA_MANIFEST}")
  add_executable(${name} WIN32 ${ARGN} ${generated}/${name}.rc)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/win32/resources)
  target_link_libraries(${name} PRIVATE tessera_shell_win32 tessera_wiping_heap tessera_warnings)
  target_link_options(${name} PRIVATE -municode)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TESSERA_WEBVIEW2_SDK}/x64/WebView2Loader.dll ${CMAKE_BINARY_DIR}/
    VERBATIM)
endfunction()

tessera_windows_program(tessera win32/main.cpp test_switches_release.cpp)
if(TESSERA_BUILD_TEST_PROGRAM)
  # Never installed or packaged: automation, developer tools, test update
  # settings and running without the web view exist in this program only.
  tessera_windows_program(tessera-test win32/main.cpp test_switches_testing.cpp ${generated}/test_pages.cpp)
endif()
