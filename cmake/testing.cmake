# SPDX-License-Identifier: Zlib
# kelvor_add_ctest(NAME COMMAND [ARGS...]): a CTest entry for a GoogleTest
# program whose skipped tests CTest reports as skipped, not as passed.
#
# It counts as skipped when it skipped tests and failed none: GoogleTest's
# list of skipped tests is then the last thing it prints, where a failure
# would put its own list after it. CTest's skip outranks a non-zero exit, so
# a bare match on "[  SKIPPED ]" would hide a failure beside a skip. CTest
# drops the \r of lines ending in \r\n (the Windows build's under Wine).
function(kelvor_add_ctest NAME)
  add_test(NAME ${NAME} COMMAND ${ARGN})
  set(Line "[^\n]*\n")
  set_tests_properties(${NAME} PROPERTIES SKIP_REGULAR_EXPRESSION
    "[[]  SKIPPED []] [0-9]+ tests?, listed below:\n([[]  SKIPPED []] ${Line})*(\n  YOU HAVE ${Line}\n)?$")
endfunction()
