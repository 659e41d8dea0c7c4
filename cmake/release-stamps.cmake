# Run by cpack between staging and packing (CPACK_PRE_BUILD_SCRIPTS): every
# staged file and directory gets the time SOURCE_DATE_EPOCH names, and every
# directory mode 755, so the package's bytes depend neither on when the tree
# was built nor on the umask.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
execute_process(
  COMMAND find ${CPACK_TEMPORARY_INSTALL_DIRECTORY} -type d -exec chmod 755 {} +
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND find ${CPACK_TEMPORARY_INSTALL_DIRECTORY} -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
  COMMAND_ERROR_IS_FATAL ANY)
