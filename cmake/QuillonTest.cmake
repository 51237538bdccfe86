# quillon_add_test(<name> ...) registers one test. Names are "<folder>_<what>" in lower snake
# case; a compiled test's executable has the same name.
#
#   SOURCES <files>         build an executable of these files (else COMMAND runs)
#   COMMAND <command>       a script or program to run instead
#   ARGS <arguments>        arguments of the executable or command
#   LIBRARIES <targets>     linked privately into the executable
#   OWN_FOLDER              the executable gets a folder of its own, for the settings files and
#                           sounds some programs keep beside themselves
#   TIMEOUT, RESOURCE_LOCK, SKIP_RETURN_CODE, ENVIRONMENT, LABELS   CTest properties
#
# Loopback never goes through a proxy of the environment, for every test.
function(quillon_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "OWN_FOLDER" "TIMEOUT;RESOURCE_LOCK;SKIP_RETURN_CODE"
    "SOURCES;COMMAND;ARGS;LIBRARIES;ENVIRONMENT;LABELS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quillon_add_test(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT name MATCHES "^[a-z0-9]+(_[a-z0-9]+)+$")
    message(FATAL_ERROR "quillon_add_test(${name}): test names are <folder>_<what> in lower snake case")
  endif()
  if(arg_SOURCES)
    add_executable(${name} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})
    if(arg_OWN_FOLDER)
      set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${name})
    endif()
    add_test(NAME ${name} COMMAND ${name} ${arg_ARGS})
  elseif(arg_COMMAND)
    add_test(NAME ${name} COMMAND ${arg_COMMAND} ${arg_ARGS})
  else()
    message(FATAL_ERROR "quillon_add_test(${name}): SOURCES or COMMAND is needed")
  endif()
  set(environment no_proxy=127.0.0.1 NO_PROXY=127.0.0.1 ${arg_ENVIRONMENT})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
  foreach(property IN ITEMS TIMEOUT RESOURCE_LOCK SKIP_RETURN_CODE)
    if(DEFINED arg_${property})
      set_tests_properties(${name} PROPERTIES ${property} ${arg_${property}})
    endif()
  endforeach()
  if(arg_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${arg_LABELS}")
  endif()
endfunction()

# A throwaway certificate for one IP address, made at build time by the target `target`:
# ${prefix}-cert.pem and ${prefix}-key.pem in the current binary folder, their paths in
# <cert_var> and <key_var>.
function(quillon_test_certificate target prefix address cert_var key_var)
  set(cert ${CMAKE_CURRENT_BINARY_DIR}/${prefix}-cert.pem)
  set(key ${CMAKE_CURRENT_BINARY_DIR}/${prefix}-key.pem)
  add_custom_command(
    OUTPUT ${cert} ${key}
    COMMAND openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj /CN=${address}
            -addext subjectAltName=IP:${address} -keyout ${key} -out ${cert}
    VERBATIM)
  add_custom_target(${target} DEPENDS ${cert} ${key})
  set(${cert_var} ${cert} PARENT_SCOPE)
  set(${key_var} ${key} PARENT_SCOPE)
endfunction()
