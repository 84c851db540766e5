# The shared vocabulary: C++ headers generated from protocol/room_protocol.json and
# protocol/vocabulary.json by protocol/generate_vocabulary.py (the room server's TypeScript is
# generated from the same files by its npm build). Code includes "vocabulary/<name>.h" through
# the interface target zf_vocab; the headers live in the build tree only.
find_package(Python3 3.9 REQUIRED COMPONENTS Interpreter)
set(ZF_VOCAB_DIR "${CMAKE_BINARY_DIR}/generated/vocab")
set(ZF_VOCAB_SOURCES "${PROJECT_SOURCE_DIR}/protocol/room_protocol.json" "${PROJECT_SOURCE_DIR}/protocol/vocabulary.json"
                     "${PROJECT_SOURCE_DIR}/protocol/generate_vocabulary.py")
set(ZF_VOCAB_HEADERS "")
foreach(name room_messages pitch sides cosmetics invite_codes motion)
  list(APPEND ZF_VOCAB_HEADERS "${ZF_VOCAB_DIR}/vocabulary/${name}.h")
endforeach()
# The generator leaves a header whose text is unchanged alone, and the headers are byproducts of
# a stamp, so an edit of the sources recompiles only what includes a header that changed.
add_custom_command(
  OUTPUT "${ZF_VOCAB_DIR}/generated.stamp"
  BYPRODUCTS ${ZF_VOCAB_HEADERS}
  COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/protocol/generate_vocabulary.py" --cpp "${ZF_VOCAB_DIR}"
  COMMAND "${CMAKE_COMMAND}" -E touch "${ZF_VOCAB_DIR}/generated.stamp"
  DEPENDS ${ZF_VOCAB_SOURCES}
  COMMENT "Generating the shared vocabulary headers"
  VERBATIM)
add_custom_target(zf_vocab_headers DEPENDS "${ZF_VOCAB_DIR}/generated.stamp")
add_library(zf_vocab INTERFACE)
target_include_directories(zf_vocab INTERFACE "${ZF_VOCAB_DIR}")
add_dependencies(zf_vocab zf_vocab_headers)
