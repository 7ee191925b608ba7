# Writes the digest of FILE, as the md5 tool prints it, into OUTPUT: the expected value
# of the about page's MD5 line comes from an outside tool, never from the program.
# cmake -DMD5SUM=<tool> -DFILE=<file> -DOUTPUT=<file> -P write_md5.cmake
if(MD5SUM)
  execute_process(COMMAND ${MD5SUM} ${FILE} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE failed)
else()
  # No md5sum (a native Windows build): CMake's own implementation.
  execute_process(COMMAND ${CMAKE_COMMAND} -E md5sum ${FILE} OUTPUT_FILE ${OUTPUT}
                  RESULT_VARIABLE failed)
endif()
if(failed)
  message(FATAL_ERROR "could not take the MD5 of ${FILE}")
endif()
