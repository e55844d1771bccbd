# Read by ctest before it runs anything: adds one test per GoogleTest suite of
# TEST_PROGRAM, which runs that suite's cases in one process. The cases of a
# suite share what its SetUpTestSuite makes (media encoded by the ffmpeg tool,
# for one) and the program's start-up, instead of paying for both per case.
# The list is made again whenever the program is newer than it.
#   TEST_PROGRAM  the GoogleTest program
#   SUITES_FILE   where the list of tests is kept
#   SUITE_TIMEOUT seconds a suite may take
if(NOT EXISTS "${TEST_PROGRAM}")
  add_test(corvelo_tests_NOT_BUILT "${TEST_PROGRAM}")
  return()
endif()
if(NOT EXISTS "${SUITES_FILE}" OR "${TEST_PROGRAM}" IS_NEWER_THAN "${SUITES_FILE}")
  execute_process(COMMAND "${TEST_PROGRAM}" --gtest_list_tests
                  OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 60)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${TEST_PROGRAM} could not list its tests (${result}).")
  endif()
  # Suite lines start in the first column ("Suite.", "Prefix/Suite/0.  # TypeParam = …");
  # their cases are indented. The comments are dropped before the lines are split.
  string(REGEX REPLACE "  #[^\n]*" "" listing "\n${listing}")
  string(REGEX MATCHALL "\n[^ \n]+\\.\n" suites "${listing}")
  set(content "")
  foreach(line IN LISTS suites)
    string(STRIP "${line}" line)
    string(REGEX REPLACE "\\.$" "" suite "${line}")
    string(APPEND content
      "add_test([==[${suite}]==] [==[${TEST_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES TIMEOUT ${SUITE_TIMEOUT})\n")
  endforeach()
  file(WRITE "${SUITES_FILE}" "${content}")
endif()
include("${SUITES_FILE}")
