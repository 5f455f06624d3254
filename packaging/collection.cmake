# The Ansible collection as Ansible installs it, run at install time by
# cmake --install (make install) and by CPack (make deb): ansible-galaxy
# packs the collection's folder, leaving out what galaxy.yml's build_ignore
# names (what ansible-test leaves, built tarballs), and the tarball's files
# are installed, no more, whatever else the working tree holds.
# Set before it is included: BRACKWEN_COLLECTION_SOURCE (the collection's
# folder) and BRACKWEN_COLLECTION_DESTINATION (under the install prefix).
find_program(BRACKWEN_ANSIBLE_GALAXY ansible-galaxy)
if(NOT BRACKWEN_ANSIBLE_GALAXY)
  message(FATAL_ERROR "ansible-galaxy packs the Ansible collection that is installed, and it is not on PATH: "
                      "install Debian's ansible-core (make install and make deb do)")
endif()
# A private folder of its own, so that nothing of an earlier install (or of
# another user's) is taken for this one's.
execute_process(COMMAND mktemp -d -t brackwen-collection.XXXXXX OUTPUT_VARIABLE brackwen_work
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE brackwen_status)
if(brackwen_status)
  message(FATAL_ERROR "cannot make a temporary folder to pack the Ansible collection in")
endif()
# ansible-galaxy writes its settings and temporary files there too, not in
# the home of whoever installs (root, for a system install).
set(ENV{ANSIBLE_HOME} "${brackwen_work}/home")
set(ENV{ANSIBLE_LOCAL_TEMP} "${brackwen_work}/tmp")
set(ENV{ANSIBLE_NOCOLOR} 1)
execute_process(COMMAND "${BRACKWEN_ANSIBLE_GALAXY}" collection build "${BRACKWEN_COLLECTION_SOURCE}"
                        --output-path "${brackwen_work}"
                RESULT_VARIABLE brackwen_status OUTPUT_VARIABLE brackwen_said ERROR_VARIABLE brackwen_said)
file(GLOB brackwen_tarball "${brackwen_work}/*.tar.gz")
list(LENGTH brackwen_tarball brackwen_tarballs)
if(brackwen_status OR NOT brackwen_tarballs EQUAL 1)
  file(REMOVE_RECURSE "${brackwen_work}")
  message(FATAL_ERROR "ansible-galaxy could not pack the Ansible collection:\n${brackwen_said}")
endif()
file(MAKE_DIRECTORY "${brackwen_work}/files")
# cmake -E tar keeps the members' modes, which ansible-galaxy set.
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${brackwen_tarball}" WORKING_DIRECTORY "${brackwen_work}/files"
                RESULT_VARIABLE brackwen_status)
if(brackwen_status)
  file(REMOVE_RECURSE "${brackwen_work}")
  message(FATAL_ERROR "cannot unpack ${brackwen_tarball}")
endif()
file(INSTALL DESTINATION "${BRACKWEN_COLLECTION_DESTINATION}" TYPE DIRECTORY FILES "${brackwen_work}/files/"
     USE_SOURCE_PERMISSIONS)
file(REMOVE_RECURSE "${brackwen_work}")
