# cmake -DINPUT=... -DOUTPUT=... [-DGROFF=groff] -P windows_text.cmake
# Writes INPUT as OUTPUT with CR LF line ends, as Windows text; with GROFF,
# INPUT is a manual page, rendered first as the Windows manual (-rW1), in
# plain text without overstrikes or escape sequences.
if(DEFINED GROFF)
  execute_process(COMMAND ${GROFF} -man -Tascii -rW1 -P -cbou ${INPUT} OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
else()
  file(READ ${INPUT} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
