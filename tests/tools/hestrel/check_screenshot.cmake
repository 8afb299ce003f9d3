# Runs hestrel with a screenshot path and scripted input, then checks that
# the file is a PNG of the screen's size (1280 x 720).
file(REMOVE_RECURSE ${data})
execute_process(COMMAND ${tool} --packaged ${packaged} --data ${data} --frames 3 --input ${input}
                        --screenshot ${data}/shots/screen.png RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "hestrel exited with ${rc}")
endif()
if(NOT EXISTS ${data}/shots/screen.png)
  message(FATAL_ERROR "no screenshot written")
endif()
file(READ ${data}/shots/screen.png head LIMIT 24 HEX)
# The signature, then the header chunk: width 0x500, height 0x2d0.
if(NOT head MATCHES "^89504e470d0a1a0a0000000d4948445200000500000002d0$")
  message(FATAL_ERROR "not a 1280 x 720 PNG: ${head}")
endif()
