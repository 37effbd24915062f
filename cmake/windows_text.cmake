# Writes a text file for the Windows ZIP, with CR LF line ends:
#   cmake -DINPUT=<file> -DOUTPUT=<file> [-DMANDOC=<mandoc> -DCOL=<col>] -P windows_text.cmake
# With MANDOC the input is the manual page, rendered as plain text in its
# Windows words (the register WN set to 1); without, the input is copied.
# A script rather than a shell line, so no generator has to quote a $.
if(MANDOC)
  file(READ "${INPUT}" page)
  set(windows_page "${OUTPUT}.roff")
  file(WRITE "${windows_page}" ".nr WN 1\n${page}")
  execute_process(COMMAND "${MANDOC}" -T ascii "${windows_page}"
                  COMMAND "${COL}" -bx
                  OUTPUT_VARIABLE text RESULT_VARIABLE failed)
  file(REMOVE "${windows_page}")
  if(failed)
    message(FATAL_ERROR "cannot render ${INPUT}: ${failed}")
  endif()
else()
  file(READ "${INPUT}" text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
