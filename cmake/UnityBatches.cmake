# Unity batches: each target's sources compile in batches of one translation unit each, so the
# heavy headers (JSON, HTTP, Qt, GoogleTest) are parsed and their templates generated once per
# batch. File-local names must therefore differ between the files of one target.
#
# CMake's own unity build includes each source by its absolute path. The compiler cache's
# direct lookup hashes the batch file as written, so in a new clone it never hits and runs the
# preprocessor for every batch instead (about a second each). These batch files name each
# source relative to the tree's root, found through `-iquote <root>`, and read the same in
# every clone.
#
# tabrix_unity_batches(DIR ROOT SIZE MIN): every target defined under DIR whose plain sources
# number MIN or more compiles them in batches of up to SIZE. Sources with options of their
# own, generated ones and those marked SKIP_UNITY_BUILD_INCLUSION compile on their own.
function(tabrix_unity_batches dir root size min)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    _tabrix_batch_target(${target} ${root} ${size} ${min})
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    tabrix_unity_batches(${sub} ${root} ${size} ${min})
  endforeach()
endfunction()

function(_tabrix_batch_target target root size min)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|MODULE_LIBRARY)$")
    return()
  endif()
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  get_target_property(sources ${target} SOURCES)
  set(batchable)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$" OR source MATCHES "\\$<")
      continue()
    endif()
    if(IS_ABSOLUTE ${source})
      set(path ${source})
    else()
      set(path ${source_dir}/${source})
    endif()
    if(NOT EXISTS ${path})
      continue()  # made during the build
    endif()
    set(own FALSE)
    foreach(property SKIP_UNITY_BUILD_INCLUSION GENERATED COMPILE_OPTIONS COMPILE_DEFINITIONS
                     COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(value ${path} TARGET_DIRECTORY ${target} ${property})
      if(value)
        set(own TRUE)
      endif()
    endforeach()
    if(NOT own)
      list(APPEND batchable ${path})
    endif()
  endforeach()

  list(REMOVE_DUPLICATES batchable)  # a target may list a source twice, as CMake allows
  list(LENGTH batchable remaining)
  if(remaining EQUAL 0 OR remaining LESS min)
    return()
  endif()
  target_compile_options(${target} PRIVATE -iquote${root})
  set(batch 0)
  set(in_batch 0)
  set(content "")
  foreach(path IN LISTS batchable)
    file(RELATIVE_PATH relative ${root} ${path})
    string(APPEND content "#include \"${relative}\"\n")
    set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    math(EXPR in_batch "${in_batch} + 1")
    math(EXPR remaining "${remaining} - 1")
    if(in_batch EQUAL size OR remaining EQUAL 0)
      set(file ${binary_dir}/${target}_batches/batch_${batch}.cpp)
      # Written only when its text changes, so a new configure does not recompile the batch.
      file(CONFIGURE OUTPUT ${file} CONTENT "/* generated: one compile of ${target}'s sources */\n${content}" @ONLY)
      target_sources(${target} PRIVATE ${file})
      math(EXPR batch "${batch} + 1")
      set(in_batch 0)
      set(content "")
    endif()
  endforeach()
endfunction()
