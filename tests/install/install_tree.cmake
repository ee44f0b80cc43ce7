# Installs BUILD_DIR into STAGE and fails unless the files there are EXPECTED ("|"-separated,
# relative to STAGE), and unless the desktop entry, the metainfo and the MIME package name the
# same id, icon and file type.
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${STAGE}
  OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

string(REPLACE "|" ";" expected "${EXPECTED}")
list(SORT expected)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${STAGE} ${STAGE}/*)
list(SORT installed)
if(NOT installed STREQUAL expected)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${installed})
  set(extra ${installed})
  list(REMOVE_ITEM extra ${expected})
  message(FATAL_ERROR "install tree differs\n  missing: ${missing}\n  not expected: ${extra}")
endif()

set(desktop ${STAGE}/share/applications/${APP_ID}.desktop)
if(NOT EXISTS ${desktop})
  return()  # built without the desktop program
endif()

# The value of KEY= in the desktop entry.
function(desktop_value key out)
  file(STRINGS ${desktop} lines REGEX "^${key}=")
  string(REGEX REPLACE "^${key}=" "" value "${lines}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

desktop_value(Exec exec)
if(NOT exec STREQUAL "vantrel %f")
  message(FATAL_ERROR "Exec= is '${exec}', not 'vantrel %f'")
endif()
desktop_value(Icon icon)
if(NOT icon STREQUAL APP_ID)
  message(FATAL_ERROR "Icon= is '${icon}', not the installed icon's name ${APP_ID}")
endif()
desktop_value(MimeType mime)
# file(STRINGS) hands the line's closing ";" back escaped.
string(REGEX REPLACE "\\\\?;$" "" mime "${mime}")
file(READ ${STAGE}/share/mime/packages/${APP_ID}.xml mime_package)
file(READ ${STAGE}/share/metainfo/${APP_ID}.metainfo.xml metainfo)
foreach(check
    "mime_package|type=\"${mime}\"" "mime_package|pattern=\"*.vtq\""
    "metainfo|<id>${APP_ID}</id>" "metainfo|desktop-id\">${APP_ID}.desktop<"
    "metainfo|<mediatype>${mime}<")
  string(REPLACE "|" ";" check "${check}")
  list(GET check 0 file)
  list(GET check 1 part)
  string(FIND "${${file}}" "${part}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the installed ${file} lacks ${part}")
  endif()
endforeach()
