# Debian's machine-readable copyright file (DEP-5) from the project's LICENSE, so the licence
# text is written once: the copyright line becomes the Copyright field, the permission text
# the License field's body (each line indented by one space, an empty line as " .").
#   cmake -DLICENSE=... -DCONTACT=... -DOUTPUT=... -P make_copyright.cmake
file(STRINGS "${LICENSE}" lines)
set(holder "")
set(body "")
foreach(line IN LISTS lines)
  if(holder STREQUAL "")
    if(line MATCHES "^Copyright \\(c\\) (.+)$")
      set(holder "${CMAKE_MATCH_1}")
    endif()
    continue()
  endif()
  if(line STREQUAL "")
    if(NOT body STREQUAL "")
      string(APPEND body " .\n")
    endif()
  else()
    string(APPEND body " ${line}\n")
  endif()
endforeach()
if(holder STREQUAL "" OR body STREQUAL "")
  message(FATAL_ERROR "${LICENSE} holds no 'Copyright (c)' line followed by the licence text")
endif()
file(WRITE "${OUTPUT}"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: Marivelle\n"
  "Upstream-Contact: ${CONTACT}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: Expat\n"
  "${body}")
