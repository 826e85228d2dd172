# The Windows ZIP: cpack -G ZIP in the Windows build gives
# teldir-1.01-win64.zip with teldir.exe, the licence and the manual as plain
# text, both with CR LF line ends.
find_program(GROFF_PROGRAM groff REQUIRED)
configure_file(${CMAKE_SOURCE_DIR}/man/teldir.1.in ${CMAKE_BINARY_DIR}/teldir.1 @ONLY)
set(teldir_text_script ${CMAKE_SOURCE_DIR}/packaging/windows_text.cmake)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/teldir.txt
                   COMMAND ${CMAKE_COMMAND} -DGROFF=${GROFF_PROGRAM} -DINPUT=${CMAKE_BINARY_DIR}/teldir.1
                           -DOUTPUT=${CMAKE_BINARY_DIR}/teldir.txt -P ${teldir_text_script}
                   DEPENDS ${CMAKE_BINARY_DIR}/teldir.1 ${teldir_text_script}
                   COMMENT "Rendering the manual as text")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/LICENSE.txt
                   COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/LICENSE
                           -DOUTPUT=${CMAKE_BINARY_DIR}/LICENSE.txt -P ${teldir_text_script}
                   DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE ${teldir_text_script}
                   COMMENT "The licence as Windows text")
add_custom_target(documents ALL DEPENDS ${CMAKE_BINARY_DIR}/teldir.txt ${CMAKE_BINARY_DIR}/LICENSE.txt)
install(TARGETS teldir RUNTIME DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/LICENSE.txt ${CMAKE_BINARY_DIR}/teldir.txt DESTINATION .)

set(CPACK_PACKAGE_NAME teldir)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME teldir-${PROJECT_VERSION}-win64)
set(CPACK_GENERATOR ZIP)
# Stripped when linked, not by cpack, whose strip would write the time of
# packing into the executable's header.
target_link_options(teldir PRIVATE -s)
# The ZIP written again once cpack made it, dated as the commit it was built
# from (or SOURCE_DATE_EPOCH): one commit gives the same ZIP wherever and
# whenever it is built.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(teldir_release_time $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  OUTPUT_VARIABLE teldir_release_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT teldir_release_time MATCHES "^[0-9]+$")
  set(teldir_release_time 0)
endif()
find_program(PYTHON3_PROGRAM python3)
if(PYTHON3_PROGRAM)
  file(WRITE ${CMAKE_BINARY_DIR}/same_zip.cmake
       "foreach(zip IN LISTS CPACK_PACKAGE_FILES)\n"
       "  execute_process(COMMAND ${PYTHON3_PROGRAM} ${CMAKE_SOURCE_DIR}/packaging/same_zip.py \${zip} "
       "${teldir_release_time} COMMAND_ERROR_IS_FATAL ANY)\n"
       "endforeach()\n")
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/same_zip.cmake)
else()
  message(STATUS "python3 not found: the ZIP keeps the build's own file times")
endif()
include(CPack)
