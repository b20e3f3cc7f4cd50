# The seeded frames of a build for another place (arm64 under qemu,
# WebAssembly under node) compared with this machine's own: a setup test
# builds frame_checksums in the native preset's folder (configuring it
# first if it has never been), so the comparison runs against a current
# native program, whichever suite runs first or alone.
set(DEMOS_NATIVE_FRAME_CHECKSUMS "${PROJECT_SOURCE_DIR}/build/tests/frame_checksums"
    CACHE FILEPATH "frame_checksums built for this machine, to compare with")

# demos_compare_with_native_checksums(WHERE COMMAND...): the test
# frame_checksums_match_native (label frames), running frame_checksums
# through COMMAND.
function(demos_compare_with_native_checksums where)
  add_test(NAME native_frame_checksums_built
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/build-native.sh frame_checksums)
  set_tests_properties(native_frame_checksums_built PROPERTIES
    LABELS frames TIMEOUT 900 FIXTURES_SETUP native_frame_checksums)
  add_test(NAME frame_checksums_match_native
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/compare_checksums.sh "${where}"
            ${DEMOS_NATIVE_FRAME_CHECKSUMS} ${ARGN})
  # The frames under an emulator on a busy machine take many minutes:
  # compare_checksums.sh bounds each run itself, this only the whole.
  set_tests_properties(frame_checksums_match_native PROPERTIES
    LABELS frames TIMEOUT 1260 FIXTURES_REQUIRED native_frame_checksums)
endfunction()
