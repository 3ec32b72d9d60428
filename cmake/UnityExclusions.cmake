# Sources that the unity batches (VISTREL_UNITY) leave apart.
function(vistrel_unity_apart target)
  list(TRANSFORM ARGN PREPEND ${CMAKE_SOURCE_DIR}/)
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# Kept in an object of its own: only programs that end the application context pull in the logic
# layer it calls.
vistrel_unity_apart(vistrel_app app/CAppContextRelease.cpp)
