# Renders one man page to HTML with mandoc, run at build time on the build host:
#   cmake -DMANDOC=... -DPAGE=velkran4.1 -DOUT=velkran4.1.html -P RenderMan.cmake
# A cross reference such as velkran4.cfg(5) links to velkran4.cfg.5.html beside it.
get_filename_component(folder "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND "${MANDOC}" -T html -O "man=%N.%S.html" "${PAGE}"
                OUTPUT_FILE "${OUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "mandoc could not render ${PAGE}: ${status}")
endif()
