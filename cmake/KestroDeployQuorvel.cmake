# The client's programs import Quorvel.dll at load time: a copy of the DLL
# target `dll` (the shipped Quorvel, or the plug-in's test build) goes into
# the folder of every executable under the given source folders (one copy
# step per output folder, a dependency of each executable there).
function(kestro_deploy_quorvel_under dll)
  set(pending ${ARGN})
  set(folders "")
  while(pending)
    list(POP_FRONT pending dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(NOT type STREQUAL "EXECUTABLE")
        continue()
      endif()
      get_target_property(out ${target} RUNTIME_OUTPUT_DIRECTORY)
      if(NOT out)
        get_target_property(out ${target} BINARY_DIR)
      endif()
      string(MAKE_C_IDENTIFIER "${out}" key)
      if(NOT TARGET quorvel_deploy_${key})
        add_custom_command(OUTPUT ${out}/Quorvel.dll
          COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${dll}> ${out}/Quorvel.dll
          DEPENDS ${dll})
        add_custom_target(quorvel_deploy_${key} DEPENDS ${out}/Quorvel.dll)
      endif()
      add_dependencies(${target} quorvel_deploy_${key})
    endforeach()
  endwhile()
endfunction()
