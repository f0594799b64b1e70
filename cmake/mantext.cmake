# The manual page as plain text for Windows: mandoc's ASCII rendering
# without its overstrikes (bold and underline), with CR LF line ends.
#
#	cmake -DMANDOC=mandoc -DPAGE=namecase.1 -DTEXT=namecase.txt -P mantext.cmake
execute_process(COMMAND ${MANDOC} -T ascii ${PAGE} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mandoc could not render ${PAGE}")
endif()
string(ASCII 8 backspace)
string(REGEX REPLACE ".${backspace}" "" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
