# The end-to-end runs of teldir.exe under wine: the Linux driver of
# tests/run/end_to_end_test.cpp, built for this machine (tests/host), runs
# the Windows programs through wine. scripts/windows-tests gives it a small
# file system to fill in TELDIR_FULL_DISK.
include(ExternalProject)
ExternalProject_Add(teldir_host_tests
  SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/host
  BINARY_DIR ${CMAKE_BINARY_DIR}/host-tests
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
)
add_test(NAME Windows.EndToEnd
         COMMAND env "TELDIR_LAUNCHER=env WINEDEBUG=-all wine" TELDIR_BINARY=$<TARGET_FILE:teldir>
                 TELDIR_HOLDER=$<TARGET_FILE:hold_open> TELDIR_CONSOLE_MODE=$<TARGET_FILE:console_mode>
                 TELDIR_FILE_ATTRIBUTES=$<TARGET_FILE:file_attributes>
                 ${CMAKE_BINARY_DIR}/host-tests/teldir_end_to_end_tests)
set_tests_properties(Windows.EndToEnd PROPERTIES TIMEOUT 180)
add_test(NAME Windows.TeldirNeedsOnlySystemDlls
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/release/windows_dlls_test.sh ${CMAKE_OBJDUMP} $<TARGET_FILE:teldir>)
add_test(NAME Windows.ZipPackage COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/release/windows_zip_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(Windows.ZipPackage PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)
