# Run after a test program is built: labels `threaded` every case it defines in one of the
# sources named THREADED, so ./test runs exactly those again under ThreadSanitizer. The
# program says itself which file each case comes from, so a case or suite added to such a
# source is labelled without anyone listing it.
#   cmake -D EXECUTABLE=... -D THREADED=a.cpp;b.cpp -D OUTPUT=labels.cmake -P threaded_labels.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(
  COMMAND "${EXECUTABLE}" --gtest_list_tests "--gtest_output=json:${OUTPUT}.json"
  OUTPUT_QUIET
  RESULT_VARIABLE result
  TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} could not list its cases: ${result}")
endif()
file(READ "${OUTPUT}.json" listing)

set(script "")
set(unseen ${THREADED})
string(JSON suites LENGTH "${listing}" testsuites)
math(EXPR lastSuite "${suites} - 1")
foreach(i RANGE ${lastSuite})
  string(JSON suite GET "${listing}" testsuites ${i} name)
  string(JSON cases LENGTH "${listing}" testsuites ${i} testsuite)
  math(EXPR lastCase "${cases} - 1")
  foreach(j RANGE ${lastCase})
    string(JSON file GET "${listing}" testsuites ${i} testsuite ${j} file)
    if(file IN_LIST THREADED)
      string(JSON case GET "${listing}" testsuites ${i} testsuite ${j} name)
      string(APPEND script "set_tests_properties([==[${suite}.${case}]==] PROPERTIES LABELS threaded)\n")
      list(REMOVE_ITEM unseen "${file}")
    endif()
  endforeach()
endforeach()
# A source named that defines no case is a mistake in the list, not a source to skip.
if(unseen)
  message(FATAL_ERROR "${EXECUTABLE} has no case from ${unseen}")
endif()
file(WRITE "${OUTPUT}" "${script}")
