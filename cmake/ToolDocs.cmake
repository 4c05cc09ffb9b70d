# Run as a script (cmake -P) after vellumsky-tool is built: from the tool's own command table
# (--commands) and each command's --help, writes the manual page's section of command options
# (a help2man include file) and the bash completion.
#   -DTOOL=path -DH2M_OUT=file -DCOMPLETION_TEMPLATE=file -DCOMPLETION_OUT=file
execute_process(COMMAND ${TOOL} --commands OUTPUT_VARIABLE commands RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} --commands failed")
endif()
string(STRIP "${commands}" commands)
string(REPLACE "\n" ";" commands "${commands}")

set(h2m "[COMMANDS]\n")
set(cases "")
foreach(command IN LISTS commands)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${TOOL} ${command} --help
    OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} ${command} --help failed")
  endif()
  # roff: backslashes doubled, a leading dot or quote made plain, dashes as minus signs.
  string(REPLACE "\\" "\\\\" roff "${help}")
  string(REPLACE "-" "\\-" roff "${roff}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" roff "${roff}")
  string(APPEND h2m ".SS \"${command}\"\n.nf\n${roff}.fi\n")
  # The options of the command: every "-x" and "--long" at the start of an option line.
  string(REGEX MATCHALL "\n  (-[a-zA-Z], )?--?[a-z][a-z-]*" lines "${help}")
  set(options "")
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "--?[a-z][a-z-]*" names "${line}")
    foreach(name IN LISTS names)
      string(APPEND options " ${name}")
    endforeach()
  endforeach()
  string(STRIP "${options}" options)
  string(APPEND cases "        ${command}) options=\"${options}\" ;;\n")
endforeach()
file(WRITE ${H2M_OUT} "${h2m}")

string(REPLACE ";" " " COMMANDS "${commands}")
set(CASES "${cases}")
configure_file(${COMPLETION_TEMPLATE} ${COMPLETION_OUT} @ONLY)
