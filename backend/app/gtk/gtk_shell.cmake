# The Linux shell: GTK 3 with a WebKitGTK 4.1 web view, on tessera_shell_core.
# Included from backend/app/CMakeLists.txt, whose packs it compiles in.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TESSERA_GUI REQUIRED IMPORTED_TARGET
  gtk+-3.0 webkit2gtk-4.1 libsoup-3.0 dbusmenu-glib-0.4 gio-2.0 gdk-pixbuf-2.0)

tessera_pack(shell_resource_pack ${generated}/shell_resources.cpp ${CMAKE_CURRENT_SOURCE_DIR}
  tray-padlock.png=${CMAKE_CURRENT_SOURCE_DIR}/assets/tray-padlock.png
  window-icon.png=${PROJECT_SOURCE_DIR}/packaging/linux/icons/hicolor/128x128/apps/com.mirefold.tessera.png
  bridge-relay.js=${CMAKE_CURRENT_SOURCE_DIR}/page_scripts/bridge-relay.js
  relay-envelope.js=${CMAKE_CURRENT_SOURCE_DIR}/page_scripts/relay-envelope.js
  link-opener.js=${CMAKE_CURRENT_SOURCE_DIR}/page_scripts/link-opener.js)

# The window system's side, shared by the release and the test program.
add_library(tessera_shell_gtk STATIC
  gtk/asset_scheme.cpp gtk/desktop_app.cpp gtk/download_saver.cpp gtk/link_opener.cpp gtk/main_thread.cpp
  gtk/main_window.cpp gtk/page_bridge.cpp gtk/secret_clipboard.cpp gtk/session_watcher.cpp gtk/sleep_delay.cpp
  gtk/tray_icon.cpp gtk/web_view.cpp ${generated}/shell_resources.cpp ${generated}/ui_assets.cpp)
target_link_libraries(tessera_shell_gtk
  PUBLIC tessera_shell_core tessera_protocol PkgConfig::TESSERA_GUI
  PRIVATE tessera_warnings)

add_executable(tessera gtk/main.cpp test_switches_release.cpp)
target_link_libraries(tessera PRIVATE tessera_shell_gtk tessera_wiping_heap tessera_warnings)
set_target_properties(tessera PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

if(TESSERA_BUILD_TEST_PROGRAM)
  # Never installed or packaged: automation, developer tools and test
  # certificate authorities exist in this program only.
  add_executable(tessera-test gtk/main.cpp test_switches_testing.cpp ${generated}/test_pages.cpp)
  target_link_libraries(tessera-test PRIVATE tessera_shell_gtk tessera_wiping_heap tessera_warnings)
  set_target_properties(tessera-test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()

include(${CMAKE_CURRENT_SOURCE_DIR}/gtk/packaging.cmake)
