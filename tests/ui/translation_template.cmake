# Makes the translation template through its build target and fails unless it has a text of each
# form and unit that shows any, in that unit's context, and no target language (a template).
file(REMOVE ${TEMPLATE})
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target vantrel_ui_lupdate
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS ${TEMPLATE})
  message(FATAL_ERROR "the template was not made (${status}):\n${output}")
endif()
file(READ ${TEMPLATE} ts)
if(ts MATCHES "<TS[^>]* language=")
  message(FATAL_ERROR "the template names a language")
endif()

foreach(entry
    "vt::TfrmVTMain|Open &amp;Recent" "vt::TfrmVTMain|Visits Total"
    "vt::TfrmVTMain|Vantrel File (*.vtq)" "vt::TfrmVTMain|Shift"
    "vt::TfrmOptions|Select Log File" "vt::TfrmViewEdit|Use Time Dimension"
    "vt::TfrmViewEdit|Calendar months" "vt::TfrmCatEdit|Referer" "vt::TvtGraph|Time Period"
    "vt::SpanText|first %1 of %2 shown" "vt::SpanText|Dec" "vt::glyphs|Chart"
    "vt::Platform|&apos;%1&apos; is not a valid integer value")
  # Split by hand: the texts hold ";" (of "&amp;"), which a CMake list would cut.
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} context)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${entry}" ${bar} -1 text)
  string(FIND "${ts}" "<name>${context}</name>" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the template has no context ${context}")
  endif()
  # The context's messages run to the next context.
  string(SUBSTRING "${ts}" ${at} -1 rest)
  string(FIND "${rest}" "</context>" end)
  string(SUBSTRING "${rest}" 0 ${end} messages)
  string(FIND "${messages}" "<source>${text}</source>" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${context} lacks \"${text}\" in the template")
  endif()
endforeach()
