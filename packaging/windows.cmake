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
set(CPACK_STRIP_FILES ON)
include(CPack)
